// A program that starts an office conversion and then waits to be killed: the test of the kept
// office kills it and looks for what it left running.
// Arguments: office, client, profile, source, target.
#include "preview/engine/officeconverter.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() != 6)
        return 2;
    preview::OfficeSetup setup;
    setup.office = a[1];
    setup.python = a[2];
    setup.profile = a[3];
    preview::OfficeConverter office(setup);
    office.convert(a[4], a[5]);
    QTimer::singleShot(300, &app, [&] {
        std::printf("%lld\n", static_cast<long long>(office.officePid()));
        std::fflush(stdout);
    });
    return app.exec();
}
