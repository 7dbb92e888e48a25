// tagbrowser: the demo host of the tag symbol module.
#include "ModuleEntryPoints.h"
#include "TagBrowserWindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>

#ifndef TAGBROWSER_MODULE
#define TAGBROWSER_MODULE "libtagsymbols_ui.so"
#endif

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("tagbrowser");
    QCommandLineParser parser;
    parser.setApplicationDescription("Demo host of the tag symbol module");
    parser.addHelpOption();
    QCommandLineOption project("project", "Tool project (.project) for the CODESYS view.", "file");
    QCommandLineOption device("device", "Controller of --project (default: the first).", "name");
    QCommandLineOption symbols("symbols", "Symbol file for the CODESYS view.", "file");
    QCommandLineOption import("import", "Symbol file for the imported-tag view.", "file");
    QCommandLineOption table("table", "Tag table (repeatable).", "file");
    QCommandLineOption opcua(
        "opcua", "OPC UA NodeSet, or tag list when it ends in .csv (repeatable).", "file");
    QCommandLineOption separator("separator",
                                 "Cell separator of the --opcua CSV lists: , ; or tab.", "c", ",");
    QCommandLineOption open("open", "Tag browser project (.tbp) to open.", "file");
    QCommandLineOption module("module", "Module library to load.", "library",
                              qEnvironmentVariable("TAGBROWSER_MODULE", TAGBROWSER_MODULE));
    QCommandLineOption shot("screenshot", "Save a picture of the window and quit.", "png");
    QCommandLineOption quit("quit-after", "Quit after this many milliseconds.", "ms");
    parser.addOptions(
        {project, device, symbols, import, table, opcua, separator, open, module, shot, quit});
    parser.addPositionalArgument("files",
                                 "Files to open by their kind: symbol configurations (.xml), tag "
                                 "tables (.keztag), OPC UA NodeSets (.xml) and tag lists (.csv), "
                                 "a tool project (.project), a tag browser project (.tbp).",
                                 "[FILE...]");
    parser.process(app);

    QString given = parser.value(separator);
    if (given.compare("tab", Qt::CaseInsensitive) == 0 || given == "\\t") given = "\t";
    if (given != "," && given != ";" && given != "\t") {
        std::fprintf(stderr, "tagbrowser: --separator takes , ; or tab, not \"%s\"\n",
                     qPrintable(given));
        return 1;
    }
    const char cell = given.at(0).toLatin1();

    ModuleEntryPoints entry;
    std::string error;
    if (!entry.Load(parser.value(module).toStdString(), error)) {
        QMessageBox::critical(nullptr, "tagbrowser", QString::fromStdString(error));
        return 1;
    }
    TagBrowserWindow window(entry);
    TagBrowserWindow::StartFiles files;
    files.Project = parser.value(project).toStdWString();
    files.Device = parser.value(device).toStdWString();
    files.Symbols = parser.value(symbols).toStdWString();
    files.Import = parser.value(import).toStdWString();
    for (const QString& t : parser.values(table))
        files.Tables.push_back(t.toStdWString());
    for (const QString& f : parser.values(opcua))
        files.OpcUa.push_back(f.toStdWString());
    files.OpcUaSeparator = cell;
    files.HostProject = parser.value(open).toStdString();
    for (const QString& f : parser.positionalArguments())
        files.Named.push_back(f.toStdWString());
    window.Open(files);
    window.show();

    QString png = parser.value(shot);
    int ms = parser.value(quit).toInt();
    if (!png.isEmpty())
        QTimer::singleShot(ms > 0 ? ms : 1000, &window, [&window, png] {
            QDir().mkpath(QFileInfo(png).absolutePath());
            bool saved = window.grab().save(png);
            QApplication::exit(saved ? 0 : 2);
        });
    else if (ms > 0)
        QTimer::singleShot(ms, &app, &QApplication::quit);
    return app.exec();
}
