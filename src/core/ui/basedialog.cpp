/*
 * Builds the shared dialog base, titled with the program's name.
 */
#include "basedialog.h"

TBaseDialog::TBaseDialog(QWidget* owner) : QDialog(owner) {
    setWindowTitle("Sonavire");
}
