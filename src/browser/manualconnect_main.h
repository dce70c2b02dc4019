#pragma once
// The manual-connect dialog. Until its own work lands this is an empty window of the right class,
// created in its place in the start-up order.

#include <QDialog>

class Tmanualconnect_form : public QDialog {
    Q_OBJECT
public:
    explicit Tmanualconnect_form(QWidget* owner = nullptr) : QDialog(owner) {
        setWindowTitle("Manual Connect");
    }
};
