#include "update_main.h"

Tupdate_form::Tupdate_form(QWidget* owner) : QDialog(owner) {
    setWindowTitle("Sonavire Update");
}
