#pragma once

namespace testhelpers
{
// Without a window manager some of the framework's window requests fail harmlessly; Xlib's default
// handler would end the process on the first of them. Call it again after each window is created: the
// framework may install its own when it opens the display.
void ignoreHarmlessXErrors();
} // namespace testhelpers
