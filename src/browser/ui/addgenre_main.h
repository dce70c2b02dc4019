#pragma once
// The add-genre dialog: one field; OK adds the text exactly as typed.

#include <QDialog>

class QLineEdit;

class Taddgenre_form : public QDialog {
    Q_OBJECT
public:
    explicit Taddgenre_form(QWidget* owner = nullptr);
    QLineEdit* genre = nullptr;
};
