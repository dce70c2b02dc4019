#pragma once
// The add-genre dialog. Until its own work lands this is an empty window of the right class,
// created in its place in the start-up order.

#include <QDialog>

class Taddgenre_form : public QDialog {
    Q_OBJECT
public:
    explicit Taddgenre_form(QWidget* owner = nullptr) : QDialog(owner) {
        setWindowTitle("Add Genre");
    }
};
