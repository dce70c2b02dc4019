#include "update_main.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

Tupdate_form::Tupdate_form(QWidget* owner, const QString& offeredVersion) : QDialog(owner) {
    setWindowTitle("Sonavire Update");
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(
        (offeredVersion.isEmpty()
             ? QString("No new version is on offer.")
             : "Version " + offeredVersion.toHtmlEscaped() + " of Sonavire is on offer.") +
            "<br><br>This build does not download updates: install the new version the way "
            "you installed this one.",
        this);
    text->setTextFormat(Qt::RichText);
    text->setWordWrap(true);
    text->setMinimumWidth(360);
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}
