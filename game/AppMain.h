#pragma once

// The program: one instance, the window, the start-up sequence, the message loop
// until the application state is 15, and the shutdown sequence. Returns the
// process exit code (0 on every path, as a second copy and a failed start-up
// end quietly).
int RunApplication(int argc, char** argv);

// Handlers of the window's messages.
void OnClose();
void OnActivateApp(bool activated);
// One pass of the message loop: one message, or one frame when none is queued.
void PumpMessage();
