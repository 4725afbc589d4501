// "Compare with backup…": the controller read as a backup reads it and compared with the
// backup in the folder, for the mode chosen. Kept apart from the rest of the window so that
// the item can move to another menu without touching the transfers' frame.
#include "AppTexts.h"
#include "Dialogs.h"
#include "FrmMain.h"
#include "OptionsMenu.h"
#include "PanelFrame.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>

void FrmMain::buildCompareItem() {
    // Beside "Fast transfers" in the "Options" menu.
    QMenu* options = m_optionsMenu->menu();
    options->addSeparator();
    MnuCompare = options->addAction(apptexts::compareItem());
    MnuCompare->setObjectName(QStringLiteral("MnuCompare"));
    connect(MnuCompare, &QAction::triggered, this, &FrmMain::MnuCompare_Click);
}

void FrmMain::MnuCompare_Click() {
    LblStatus->clear();
    // Recipes: the highest recipe number is asked on the panel, as for a backup; its OK
    // starts the comparison.
    if (OptionRecipe->isChecked()) {
        openRecipePanel(RecipePanelFor::Compare);
        return;
    }
    runTransfer(m_options.jobs.compareFull);
}

// One line per section or recipe, then the summary the status line shows.
void FrmMain::showCompareResult() {
    m_dialogs->inform(
        this, m_compareResult.join(QLatin1Char('\n')) + QStringLiteral("\n\n") + LblStatus->text());
}
