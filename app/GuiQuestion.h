#pragma once

#include <functional>

class QObject;

// Asks a question on the GUI thread from another thread and waits for the answer.
// `question` runs in `guiContext`'s thread through its event loop. The wait looks at `stop`
// every 50 ms and gives up, as a "no", once it says true, so a transfer being stopped never
// hangs on a question nobody will answer (and the GUI thread may join the link thread
// meanwhile). A context that is destroyed before the question runs also counts as "no".
bool askOnGuiThread(QObject* guiContext, std::function<bool()> question,
                    const std::function<bool()>& stop);
