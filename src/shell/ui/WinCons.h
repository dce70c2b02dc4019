#pragma once
// The debug console: a tool window with three trace pages, pause and auto-switch, and a
// command line whose words go to the registered listeners.

#include "core/trace.h"

#include <QStringList>
#include <QWidget>
#include <array>
#include <vector>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

class TWinConsole : public QWidget, public IConsoleSink {
    Q_OBJECT
public:
    TWinConsole(const QString& title1, const QString& title2, const QString& title3,
                QWidget* owner = nullptr);
    ~TWinConsole() override;

    void Write(const QString& text, int channel) override;
    void RegisterListener(ICommandListener* listener);
    void SendCommand(const QString& line);

    // Controls, named as the window's own.
    QTabWidget* Pages = nullptr;
    std::array<QPlainTextEdit*, 3> Memo{};
    QCheckBox* PausedBox = nullptr;
    QCheckBox* AutoSwitch = nullptr;
    QPushButton* Clear = nullptr;
    QLineEdit* Edit1 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void PausedBoxClick();
    void ClearClick();

    std::array<QStringList, 3> FHeld;
    std::vector<ICommandListener*> FListeners;
    QString FLastCommand;
    bool FDestroying = false;
};
