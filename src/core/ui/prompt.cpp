/*
 * Shows a prompt as a modal message box and reduces the user's choice to true or false;
 * DefaultPrompt hands out this function as the program's prompt.
 */
#include "prompt.h"

#include <QMessageBox>

bool MessageBoxPrompt(const QString& text, const QString& caption, TPromptKind kind,
                      TPromptButtons buttons) {
    QMessageBox box;
    box.setWindowTitle(caption);
    // Line breaks written as CR LF or a lone CR, as in the string table's texts, become LF so the
    // box shows them as new lines.
    box.setText(QString(text).replace("\r\n", "\n").replace(QChar('\r'), QChar('\n')));
    box.setIcon(kind == TPromptKind::Error     ? QMessageBox::Critical
                : kind == TPromptKind::Warning ? QMessageBox::Warning
                                               : QMessageBox::Information);
    switch (buttons) {
    case TPromptButtons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case TPromptButtons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case TPromptButtons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    }
    const int answer = box.exec();
    // Ok and Yes give true; Cancel, No or any other result gives false.
    return answer == QMessageBox::Ok || answer == QMessageBox::Yes;
}

TPrompt DefaultPrompt() {
    return &MessageBoxPrompt;
}
