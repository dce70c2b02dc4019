/*
 * Builds the server-info page: a two-column "Rule"/"Value" tree that fills the widget with no
 * margins, and a player tree that stays hidden.
 */
#include "info_main.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

Tinfo_form::Tinfo_form(QWidget* owner) : QWidget(owner) {
    setWindowTitle("Players / Rules");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    RuleList = new QTreeWidget(this);
    RuleList->setObjectName("RuleList");
    RuleList->setHeaderLabels({"Rule", "Value"});
    RuleList->setRootIsDecorated(false);
    RuleList->setColumnWidth(0, 250);
    RuleList->header()->setStretchLastSection(true);
    RuleList->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(RuleList);
    PlayerList = new QTreeWidget(this);
    PlayerList->hide();
    layout->addWidget(PlayerList);
}

void Tinfo_form::ShowRules(const std::vector<TRule>& rules) {
    // Deletes the previous rows; the new ones are added in a single call.
    RuleList->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(qsizetype(rules.size()));
    for (const TRule& rule : rules)
        items << new QTreeWidgetItem(QStringList{rule.Name, rule.Value});
    RuleList->addTopLevelItems(items); // the list owns them
}
