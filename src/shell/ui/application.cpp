/*
 * The application object wraps all event delivery so that exceptions thrown in handlers do not end
 * the event loop. EProcessExit ends the loop with its code; EError and standard exceptions go to
 * HandleException. That either calls OnException or shows an error box.
 */
#include "application.h"

#include "core/error.h"
#include "core/strings.h"
#include "core/ui/prompt.h"

#include <exception>

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const EProcessExit& e) {
        // exit only asks the event loop to end with this code; the event still reports false
        // below.
        exit(e.Code());
    } catch (const EError& e) {
        HandleException(e.Message());
    } catch (const std::exception& e) {
        HandleException(QString::fromLocal8Bit(e.what()));
    }
    // Reached only after an exception was caught. Exceptions of any other type leave notify
    // unchanged.
    return false;
}

void TApplication::HandleException(const QString& message) {
    if (OnException) {
        OnException(message);
        return;
    }
    // The caption is the display name when one is set, else the application title.
    MessageBoxPrompt(message,
                     applicationDisplayName().isEmpty() ? Res::ApplicationTitle
                                                        : applicationDisplayName(),
                     TPromptKind::Error, TPromptButtons::Ok);
}
