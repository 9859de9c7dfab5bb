/*
 * Tells from a video driver's name whether it shows anything and whether a list asks for it, and
 * words the message for a display that cannot be reached. The functions share no state and read no
 * environment: callers pass in the variables' values and whether an X server answers.
 */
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
        // Without equal lengths, "x11" would match any longer entry starting with it. For "dummy"
        // in "x11,dummy", 3 differs from 5, then the second entry matches.
        if (nameLength == length && SDL_strncasecmp(name, driver, length) == 0) {
            return true;
        }
        if (comma == nullptr) {
            return false;
        }
        name = comma + 1;
    }
}

namespace {

std::string describeVariable(const char* name, const char* value, const char* server)
{
    if (value == nullptr || value[0] == '\0') {
        return std::string(name) + " is not set";
    }
    return std::string(name) + " is \"" + value + "\" but no " + server + " answers there";
}

}  // namespace

std::string describeMissingDisplay(const char* x11Display, const char* waylandDisplay,
                                   bool xServerAnswers, const char* xAuthority)
{
    std::string x11 = describeVariable("DISPLAY", x11Display, "X server");
    // Here "no X server answers there" would be false, so the message gives XAUTHORITY instead.
    if (xServerAnswers && x11Display != nullptr && x11Display[0] != '\0') {
        x11 =
            "DISPLAY is \"" + std::string(x11Display) +
            "\" and an X server answers there but refuses the program: XAUTHORITY is " +
            (xAuthority != nullptr && xAuthority[0] != '\0' ? "\"" + std::string(xAuthority) + "\""
                                                            : std::string("not set"));
    }
    return x11 + "; " + describeVariable("WAYLAND_DISPLAY", waylandDisplay, "Wayland compositor");
}
