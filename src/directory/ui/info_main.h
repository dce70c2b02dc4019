#pragma once
// The server-info window: the selected station's info rows ("Rule" and "Value") in a list, shown
// as a page of the main window's tabs when there are no web panes.

#include "directory/customserver.h"

#include <QWidget>
#include <vector>

class QTreeWidget;

class Tinfo_form : public QWidget {
    Q_OBJECT
public:
    explicit Tinfo_form(QWidget* owner = nullptr);

    // Replaces the rows shown with these.
    void ShowRules(const std::vector<TRule>& rules);

    QTreeWidget* RuleList = nullptr;
    QTreeWidget* PlayerList = nullptr; // players of a game server: hidden for stations
};
