// The desktop shell's single public operation.
#pragma once

namespace tindrel {

// Builds the application context on its own thread, then runs the shell until the main window
// is closed. Returns only after a normal close; a start-up failure ends the process with 101.
void run();

}  // namespace tindrel
