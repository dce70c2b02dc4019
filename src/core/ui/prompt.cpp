#include "prompt.h"

#include <QMessageBox>

bool MessageBoxPrompt(const QString& text, const QString& caption, TPromptKind kind,
                      TPromptButtons buttons) {
    QMessageBox box;
    box.setWindowTitle(caption);
    box.setText(QString(text).replace('\r', '\n'));
    box.setIcon(kind == TPromptKind::Error     ? QMessageBox::Critical
                : kind == TPromptKind::Warning ? QMessageBox::Warning
                                               : QMessageBox::Information);
    box.setStandardButtons(buttons == TPromptButtons::OkCancel
                               ? QMessageBox::Ok | QMessageBox::Cancel
                               : QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok;
}

TPrompt DefaultPrompt() {
    return &MessageBoxPrompt;
}
