/*
 * Replaces Xlib's process-wide error handler with one that ignores every error.
 */
#include "support/XErrorHandling.h"

#include <X11/Xlib.h>

namespace testhelpers
{
void ignoreHarmlessXErrors()
{
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
}
} // namespace testhelpers
