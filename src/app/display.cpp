#include "app/app.h"

// Which video drivers count as a display a user can see.

bool isInvisibleDriver(const char* driver)
{
    return SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0;
}

bool driverWasRequested(const char* requested, const char* driver)
{
    if (requested == nullptr) {
        return false;
    }
    const size_t length = SDL_strlen(driver);
    const char* name = requested;
    while (true) {
        const char* comma = SDL_strchr(name, ',');
        const size_t nameLength =
            comma != nullptr ? static_cast<size_t>(comma - name) : SDL_strlen(name);
        if (nameLength == length && SDL_strncasecmp(name, driver, length) == 0) {
            return true;
        }
        if (comma == nullptr) {
            return false;
        }
        name = comma + 1;
    }
}
