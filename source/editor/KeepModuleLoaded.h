#pragma once

// Keeps the binary holding this code (the plug-in, or the program it is linked into) loaded for the
// rest of the process, even once the host has unloaded it: for a thread that is left to end by itself
// after whatever owned it has gone, which would crash the host if the code were unmapped under it.
// Any thread; nothing is reported when the system refuses.
void keepThisModuleLoaded();
