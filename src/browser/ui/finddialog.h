#pragma once
// The find dialog of the station list: a text, a direction (down by default), Find Next.

#include <QDialog>
#include <functional>

class QLineEdit;
class QRadioButton;

class TFindDialog : public QDialog {
    Q_OBJECT
public:
    explicit TFindDialog(QWidget* owner = nullptr);
    // Opening resets the direction to down.
    void Open();
    QLineEdit* find_edit = nullptr;
    QRadioButton* up_butt = nullptr;
    QRadioButton* down_butt = nullptr;
    std::function<void(const QString& text, bool down)> OnFindNext;
};
