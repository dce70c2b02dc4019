/*
 * Shows the server's channel list in a sortable table backed by TChannelListModel. The engine
 * drives it through StartChannelInfo, AddChannelInfo and EndChannelInfo, and after each call the
 * totals label is refreshed whenever the model says it is due. Refresh asks the client for a new
 * list; Join or a double click joins the selected row and closes the window.
 */
#include "channellist_main.h"

#include "chat/ircclient.h"
#include "core/strings.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

Tchannellist_form::Tchannellist_form(QWidget* owner) : QWidget(owner, Qt::Window) {
    setWindowTitle("Channel List");
    auto* layout = new QVBoxLayout(this);
    channelview = new QTableView(this);
    channelview->setModel(&FModel);
    channelview->setSelectionBehavior(QAbstractItemView::SelectRows);
    channelview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    channelview->setSortingEnabled(true);
    // A column of -1 leaves the rows in arrival order until a heading is clicked.
    channelview->sortByColumn(-1, Qt::AscendingOrder); // unsorted until a heading is clicked
    channelview->verticalHeader()->hide();
    channelview->horizontalHeader()->setStretchLastSection(true);
    channelview->setColumnWidth(0, 250);
    channelview->setColumnWidth(1, 75);
    connect(channelview, &QTableView::doubleClicked, this, &Tchannellist_form::JoinSelected);
    layout->addWidget(channelview, 1);

    auto* buttons = new QHBoxLayout;
    refresh_butt = new QPushButton("Refresh", this);
    join_butt = new QPushButton("Join", this);
    connect(refresh_butt, &QPushButton::clicked, this, [this] {
        if (Client)
            Client->List();
    });
    connect(join_butt, &QPushButton::clicked, this, &Tchannellist_form::JoinSelected);
    buttons->addWidget(refresh_butt);
    buttons->addWidget(join_butt);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    auto* status = new QHBoxLayout;
    busy = new QProgressBar(this);
    busy->setFixedWidth(100);
    busy->setTextVisible(false);
    // A range of 0 to 1 shows an idle bar; StartChannelInfo switches it to 0 to 0 for the moving
    // indicator.
    busy->setRange(0, 1);
    totals = new QLabel(this);
    status->addWidget(busy);
    status->addWidget(totals, 1);
    layout->addLayout(status);

    ShowMessage = [this](const QString& text) {
        QMessageBox::information(this, Res::ApplicationTitle, text);
    };
    resize(640, 420);
}

void Tchannellist_form::StartChannelInfo() {
    FModel.StartList();
    busy->setRange(0, 0); // endless while the list comes
    UpdateTotals();
}

void Tchannellist_form::AddChannelInfo(const QString& name, int count, const QString& topic) {
    FModel.AddChannel(name, count, topic);
    UpdateTotals();
}

void Tchannellist_form::EndChannelInfo() {
    busy->setRange(0, 1);
    FModel.EndList();
    UpdateTotals();
}

void Tchannellist_form::UpdateTotals() {
    // The label text is only rebuilt when the model reports new totals.
    if (FModel.TotalsDue())
        totals->setText(FModel.TotalsText());
}

void Tchannellist_form::JoinSelected() {
    const QModelIndexList rows = channelview->selectionModel()->selectedRows();
    // With no selection the user is told and nothing is sent.
    if (rows.isEmpty()) {
        if (ShowMessage)
            ShowMessage("You must select a channel to join first");
        return;
    }
    if (Client)
        Client->Join(FModel.Row(rows.first().row()).Name);
    // The window closes even when no client is set.
    close();
}
