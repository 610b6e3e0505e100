#include "options/ui/optionscommands.h"

#include "options/ui/optionsdialog.h"
#include "sysinfo/ui/systeminfowindow.h"
#include "widgets/commandhost.h"

#include <QAction>

void wireOptionsCommands(widgets::CommandHost *host, const OptionsActions &actions)
{
    QObject::connect(actions.options, &QAction::triggered, actions.options,
                     [host] { OptionsDialog::execute(host); });
    host->setCommandAvailable(actions.options, true);
    QObject::connect(actions.systemInformation, &QAction::triggered, actions.systemInformation,
                     [host] { SystemInfoWindow::execute(host->dialogParent()); });
    host->setCommandAvailable(actions.systemInformation, true);
}
