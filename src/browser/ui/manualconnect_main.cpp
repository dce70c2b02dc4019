#include "manualconnect_main.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

Tmanualconnect_form::Tmanualconnect_form(QWidget* owner) : QDialog(owner) {
    setWindowTitle("Manually Connect to a Server");
    auto* type = new QGroupBox(" Server Type ", this);
    mp3_butt = new QRadioButton("MP3", type);
    wave_butt = new QRadioButton("Windows Audio", type);
    mp3_butt->setChecked(true);
    auto* typeLayout = new QHBoxLayout(type);
    typeLayout->addWidget(mp3_butt);
    typeLayout->addWidget(wave_butt);
    auto* url = new QGroupBox(" Server URL ", this);
    url_edit = new QLineEdit("http://", url);
    (new QVBoxLayout(url))->addWidget(url_edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(url_edit, &QLineEdit::returnPressed, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(type);
    layout->addWidget(url);
    layout->addWidget(buttons);
}

QString Tmanualconnect_form::StationLink() const {
    return (wave_butt->isChecked() ? "w" : "s") + url_edit->text().trimmed();
}
