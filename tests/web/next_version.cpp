// The program as another build of it would be: the same, with one more
// call made as it starts. That is enough to give its WebAssembly other
// imports, named otherwise, so that its files do not run with this build's.
#include <emscripten/html5.h>

namespace {
[[maybe_unused]] const double DEVICE_PIXEL_RATIO = emscripten_get_device_pixel_ratio();
}
