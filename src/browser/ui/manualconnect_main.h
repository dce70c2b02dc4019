#pragma once
// The manual-connect dialog: a server type (MP3 or Windows Audio) and a URL; OK gives the
// station link "s" or "w" followed by the URL.

#include <QDialog>

class QLineEdit;
class QRadioButton;

class Tmanualconnect_form : public QDialog {
    Q_OBJECT
public:
    explicit Tmanualconnect_form(QWidget* owner = nullptr);
    QString StationLink() const;

    QRadioButton* mp3_butt = nullptr;
    QRadioButton* wave_butt = nullptr;
    QLineEdit* url_edit = nullptr;
};
