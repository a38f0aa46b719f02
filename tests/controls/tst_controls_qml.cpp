// Runs the QML tests in qml/ against the Korvel module.
#include "controls_fixture.h"
#include "support/qml_types.h"
#include "features/library/presentation/media_item_list_model.h"
#include "l10n/texts.h"

#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>


using namespace korvel;

namespace {

// A real library with three titles for the list tests, and a record of
// what reached it.
class LibraryFixture : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *bloc READ bloc CONSTANT)
    Q_PROPERTY(QObject *lists READ lists CONSTANT)
    Q_PROPERTY(QVariant items READ items NOTIFY itemsChanged)
    Q_PROPERTY(bool failRemovals READ failRemovals WRITE setFailRemovals)

public:
    // The titles are in place before the signal is connected, so itemsChanged reports later
    // changes and not the initial fill.
    LibraryFixture()
    {
        library_.addTitles(5);
        connect(library_.bloc.get(), &StateHolder::changed, this, &LibraryFixture::itemsChanged);
    }

    QObject *bloc() const { return library_.bloc.get(); }
    QObject *lists() const { return library_.lists.get(); }
    // Wrapped as a MediaItemList so that QML receives the rows as one typed value.
    QVariant items() const { return QVariant::fromValue(MediaItemList(library_.bloc->state().items())); }
    bool failRemovals() const { return library_.flaky->failRemovals; }
    void setFailRemovals(bool fail) { library_.flaky->failRemovals = fail; }
    Q_INVOKABLE int count() const { return int(library_.bloc->state().items().size()); }

Q_SIGNALS:
    void itemsChanged();

private:
    test::TitleLibrary library_;
};

class Setup : public QObject {
    Q_OBJECT
public Q_SLOTS:
    // Builds the fixture here and not in main, because the application object does not exist until
    // the Qt Quick Test runner has started. A repeated call replaces the fixture, and the new one
    // is complete before the old one is destroyed.
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        test::registerQmlTypes();
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        Texts::instance()->setLanguage(QStringLiteral("en"));
        fixture_ = std::make_unique<LibraryFixture>();
        // The context does not take ownership; fixture_ must keep the object alive while QML uses
        // it.
        engine->rootContext()->setContextProperty(QStringLiteral("library"), fixture_.get());
    }
    // Setup lives in main and outlasts the runner, so without this reset the library would be
    // closed only after the application is gone.
    void cleanupTestCase() { fixture_.reset(); }

private:
    std::unique_ptr<LibraryFixture> fixture_;
};

} // namespace

int main(int argc, char **argv)
{
    Setup setup;
    const QString source = QDir(QStringLiteral(KORVEL_TEST_AREA_DIR)).filePath(QStringLiteral("qml"));
    return quick_test_main_with_setup(argc, argv, "controls", qPrintable(source), &setup);
}

#include "tst_controls_qml.moc"
