#include "finddialog.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// Builds the find dialog: a text field, Up and Down choices with Down set, and Find Next and
// Cancel buttons. Find Next hands the text and direction to OnFindNext, and Cancel only closes the
// window, so the text stays for the next opening.
TFindDialog::TFindDialog(QWidget* owner) : QDialog(owner) {
    setWindowTitle("Find");
    find_edit = new QLineEdit(this);
    auto* direction = new QGroupBox("Direction", this);
    up_butt = new QRadioButton("&Up", direction);
    down_butt = new QRadioButton("&Down", direction);
    down_butt->setChecked(true);
    auto* dirLayout = new QHBoxLayout(direction);
    dirLayout->addWidget(up_butt);
    dirLayout->addWidget(down_butt);
    auto* next = new QPushButton("&Find Next", this);
    next->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    // An empty text or a missing callback makes Find Next do nothing; `down` is true when Down is
    // checked.
    connect(next, &QPushButton::clicked, this, [this] {
        if (OnFindNext && !find_edit->text().isEmpty())
            OnFindNext(find_edit->text(), down_butt->isChecked());
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("Find what:", this));
    row->addWidget(find_edit, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(next);
    buttons->addWidget(cancel);
    auto* left = new QVBoxLayout;
    left->addLayout(row);
    left->addWidget(direction);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(buttons);
}

// Down is set again on every opening. raise() brings an already shown dialog to the front, and the
// focus goes to the text field.
void TFindDialog::Open() {
    down_butt->setChecked(true);
    show();
    raise();
    find_edit->setFocus();
}
