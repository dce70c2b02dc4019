/*
 * Builds the genre dialog: a wrapped note and a line edit in a group box, above OK and Cancel.
 * Accepting or rejecting closes the dialog, and the caller then reads the text from `genre`.
 */
#include "addgenre_main.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

Taddgenre_form::Taddgenre_form(QWidget* owner) : QDialog(owner) {
    setWindowTitle("Add a Genre");
    auto* group = new QGroupBox(" Genre Name ", this);
    auto* note = new QLabel("Several genres can be combined by separating them with a backslash, "
                            "for example: Rock\\Blues",
                            group);
    note->setWordWrap(true);
    genre = new QLineEdit(group);
    auto* inner = new QVBoxLayout(group);
    inner->addWidget(note);
    inner->addWidget(genre);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Return in the field accepts the dialog just as OK does.
    connect(genre, &QLineEdit::returnPressed, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);
}
