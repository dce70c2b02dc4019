#pragma once
// What launch links and typed console commands do in the main window: play, add or show a
// station from a link; show, hide and pick tabs, move the player, open the updater.

#include "core/trace.h"

#include <QString>
#include <QStringList>

class Tqzmp3_form;

class TMainCommands : public ICommandListener {
public:
    explicit TMainCommands(Tqzmp3_form& form);

    // Runs a launch link ("sonavire:" and its one-record list).
    void RunLaunchCommand(const QString& link);
    // A command typed into the debug console. Throws EError on a bad number.
    void ConsoleCommand(const QStringList& words) override;

    bool InterceptRightClick() const { return FInterceptRightClick; }

private:
    int TabIndex(const QString& name) const;

    Tqzmp3_form& FForm;
    bool FInterceptRightClick = true;
};
