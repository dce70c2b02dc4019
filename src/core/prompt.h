#pragma once
// The question-and-answer callback that non-visual code uses in place of a message box.

#include <QString>
#include <functional>

enum class TPromptKind { Information, Warning, Error };
enum class TPromptButtons { Ok, OkCancel, YesNo };
// Shows a box and returns true for OK (Yes).
using TPrompt =
    std::function<bool(const QString& text, const QString& caption, TPromptKind, TPromptButtons)>;
