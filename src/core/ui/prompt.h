#pragma once
// The message-box form of a prompt, for windows.

#include "core/prompt.h"

class QWidget;

bool MessageBoxPrompt(const QString& text, const QString& caption, TPromptKind kind,
                      TPromptButtons buttons);
TPrompt DefaultPrompt();
