#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QCompleter>
#include <QDateEdit>
#include <QDialog>
#include <QFontDatabase>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRawFont>
#include <QScreen>
#include <QStringListModel>
#include <QTableWidget>
#include <QtTest>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>

#include "database/Connection.h"
#include "database/Query.h"
#include "form/Grids.h"
#include "form/Progress.h"
#include "journal/Journal.h"
#include "passes/CorrectionPass.h"
#include "reports/MonthPage.h"
#include "support/DemoDetails.h"
#include "support/LargeMonth.h"
#include "window/Dialogs.h"
#include "window/MainWindow.h"
#include "window/MessageBoxes.h"
#include "window/PageOpener.h"

using conferez::Currency;
using conferez::Figure;
using conferez::IatMode;
using conferez::MainWindow;
using conferez::form::Role;

namespace {

// Whether the application shows an override cursor, and which.
QString overrideCursorShape() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    if (!cursor)
        return QStringLiteral("none");
    return cursor->shape() == Qt::WaitCursor ? QStringLiteral("wait") : QStringLiteral("other");
}

// Answers every box at once and remembers it, so no test ever waits on a modal loop.
class RecordingBoxes : public conferez::MessageBoxes {
  public:
    struct Box {
        QString kind, title, text;
        QString cursor;  // the override cursor while the box was open
    };
    QList<Box> boxes;
    // Called while an information box is "open" (tests: something happens meanwhile).
    std::function<void(const QString&)> onInformation;
    void information(QWidget*, const QString& title, const QString& text) override {
        boxes.append({QStringLiteral("information"), title, text, overrideCursorShape()});
        if (onInformation)
            onInformation(text);
    }
    void error(QWidget*, const QString& title, const QString& text) override {
        boxes.append({QStringLiteral("error"), title, text, overrideCursorShape()});
    }
    // A dialog is answered by the test's own function while it is "open": it reads the dialog's
    // grids as the operator would, and accepts or declines it. Without one, declined.
    std::function<int(QDialog&)> onDialog;
    int showDialog(QDialog& dialog) override {
        boxes.append({QStringLiteral("dialog"), dialog.windowTitle(), dialog.objectName(),
                      overrideCursorShape()});
        return onDialog ? onDialog(dialog) : int(QDialog::Rejected);
    }
};

// A control of the window by its role in the form table.
template <class Widget>
Widget* controlOf(QWidget& window, conferez::form::Role role) {
    const char* name = conferez::form::kControls[conferez::form::indexOf(role)].objectName;
    return window.findChild<Widget*>(QString::fromLatin1(name));
}

QPushButton* buttonOf(QWidget& window, conferez::form::Role role) {
    return controlOf<QPushButton>(window, role);
}

// Remembers the pages the window hands over instead of starting a browser.
class RecordingOpener : public conferez::form::PageOpener {
  public:
    std::vector<std::filesystem::path> opened;
    void open(const std::filesystem::path& file) override { opened.push_back(file); }
};

// The cells of a grid, row by row, as shown.
QList<QStringList> gridTexts(const QTableWidget& grid) {
    QList<QStringList> rows;
    for (int r = 0; r < grid.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < grid.columnCount(); ++c) cells << grid.item(r, c)->text();
        rows << cells;
    }
    return rows;
}

// The column of a grid with this title.
int columnTitled(const QTableWidget& grid, const QString& title) {
    for (int c = 0; c < grid.columnCount(); ++c) {
        if (grid.horizontalHeaderItem(c)->text() == title)
            return c;
    }
    qFatal("no column %s", qPrintable(title));
}

// A loopback port on which nothing answers: bound for a moment, then freed.
unsigned closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), length);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Runs the command-line client against the test server as root, with the given input.
bool runClient(const QStringList& arguments, const QByteArray& input = {}) {
    QProcess client;
    client.start(QStringLiteral("mariadb"),
                 QStringList{"--no-defaults",
                             "--socket=" + qEnvironmentVariable("CONFEREZ_TEST_SOCKET"), "-uroot"} +
                     arguments);
    if (!client.waitForStarted())
        return false;
    client.write(input);
    client.closeWriteChannel();
    client.waitForFinished(60000);
    if (client.exitCode() != 0)
        qWarning() << client.readAllStandardError();
    return client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0;
}

// What the client prints for a query against the test server as root; empty when it failed.
QString clientOutput(const QString& database, const QString& sql) {
    QProcess client;
    client.start(
        QStringLiteral("mariadb"),
        QStringList{"--no-defaults", "--socket=" + qEnvironmentVariable("CONFEREZ_TEST_SOCKET"),
                    "-uroot", "-N", "-B", database, "-e", sql});
    if (!client.waitForStarted() || !client.waitForFinished(60000) || client.exitCode() != 0)
        return {};
    return QString::fromUtf8(client.readAllStandardOutput());
}

// The rows of the demo's items, as the server holds them.
static QString demoItems(const QString& db) {
    return clientOutput(db, QStringLiteral("SELECT * FROM itens ORDER BY idItem"));
}

// The shipped demo, loaded into a database of this test run's own and dropped when it goes;
// its name is empty when it could not be loaded.
class DemoDatabase {
  public:
    DemoDatabase() {
        const QString name =
            QStringLiteral("conferez_demo_%1").arg(QCoreApplication::applicationPid());
        QFile demo(QStringLiteral(CONFEREZ_SOURCE_DIR "/demo/demo.sql"));
        if (!demo.open(QIODevice::ReadOnly))
            return;
        if (runClient({"-e", "DROP DATABASE IF EXISTS " + name + "; CREATE DATABASE " + name}) &&
            runClient({name}, demo.readAll()))
            name_ = name;
    }
    ~DemoDatabase() {
        if (!name_.isEmpty())
            runClient({"-e", "DROP DATABASE IF EXISTS " + name_});
    }
    DemoDatabase(const DemoDatabase&) = delete;
    DemoDatabase& operator=(const DemoDatabase&) = delete;

    const QString& name() const { return name_; }

  private:
    QString name_;
};

inline const QString kDemoSerial = QStringLiteral("BE091210100011223344");

// The demo database and a window of its own on it, the demo's first printer typed in; the boxes
// answer its messages.
struct DemoWindow {
    explicit DemoWindow(conferez::MessageBoxes* boxes) : window({}, boxes) {
        window.findChild<QLineEdit*>("edtDBDestino")->setText(demo.name());
        window.findChild<QLineEdit*>("edtNumero")->setText(kDemoSerial);
    }
    DemoDatabase demo;
    MainWindow window;
};

}  // namespace

class WindowTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        QLocale::setDefault(QLocale::c());
        // The window's initial host "localhost" reaches the test server through its socket, as
        // the demo reaches its own; the client library reads this before its first connection.
        if (qEnvironmentVariableIsSet("CONFEREZ_TEST_SOCKET"))
            qputenv("MYSQL_UNIX_PORT", qgetenv("CONFEREZ_TEST_SOCKET"));
        // Never the user's correction journal, whatever a test forgets to set.
        QVERIFY(journalDir.isValid());
        qputenv("CONFEREZ_JOURNAL", journalDir.filePath("default.sqlite3").toLocal8Bit());
        // Nor the user's cache folder for the month pages.
        qputenv("XDG_CACHE_HOME", journalDir.filePath("cache").toLocal8Bit());
    }
    void init() {
        boxes = std::make_unique<RecordingBoxes>();
        form = std::make_unique<MainWindow>("pw", boxes.get());
        opener = std::make_unique<RecordingOpener>();
        form->setPageOpener(opener.get());
    }
    void cleanup() {
        form.reset();
        opener.reset();
        boxes.reset();
    }

    void controls_data();
    void controls();
    void labelledEditsShowTheirCaptionAbove_data();
    void labelledEditsShowTheirCaptionAbove();
    void initialValues();
    void amountsAreRightAligned();
    void differenceLabelsKeepTheirRightEdge_data();
    void differenceLabelsKeepTheirRightEdge();
    void windowIsFixedAtTheTopLeftCorner();
    void tabOrderStartsOnFiltrar();
    void typedDatesLandInTheDate_data();
    void typedDatesLandInTheDate();
    void serialNumbersShowWhole();
    void progressLinesFitTheirLine();
    void theMonthsMarksAreInEveryFaceOfTheWindow();
    void dialogsFitTheScreen_data();
    void dialogsFitTheScreen();
    void desfazerOfADayOfABatchOffersTheDayOrTheBatch_data();
    void desfazerOfADayOfABatchOffersTheDayOrTheBatch();
    void passwordNeverShowsItsCharacters();
    void portReadsAndWritesTheControls();
    void messagesGoToAnInformationBox();
    void theIatOptionSaysWhyItShowsItsMode_data();
    void theIatOptionSaysWhyItShowsItsMode();
    void errorBoxText_data();
    void errorBoxText();
    void startUpDoesNotConnect();
    void waitCursorFromTheClickToTheFirstBox_data();
    void waitCursorFromTheClickToTheFirstBox();
    void renderToPng();
    void detalhesShowsTheBreakdownOfTheVerifiedDay();
    void monthViewOpensADayClickedInIt();
    void corrigirOMesAndDesfazerOfOneDay();
    void pararCutsTheWaitForAnotherProgramsLock_data();
    void pararCutsTheWaitForAnotherProgramsLock();
    void desfazerPutsTheRowsBackAfterCorrigir();
    void corrigirSaysWhatNoRowCouldTake();
    void bothWindowsShowTheSameDemoDay();

  private:
    template <class T>
    T* find(const char* name) {
        T* w = form->findChild<T*>(QString::fromLatin1(name));
        if (!w)
            qFatal("no %s named %s", T::staticMetaObject.className(), name);
        return w;
    }
    void fillWithSampleFigures();
    QStringList amounts(MainWindow& window, std::initializer_list<const char*> names);

    std::unique_ptr<RecordingBoxes> boxes;
    std::unique_ptr<MainWindow> form;
    std::unique_ptr<RecordingOpener> opener;
    QTemporaryDir journalDir;
};

void WindowTest::controls_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("geometry");  // in the client area

    auto row = [](const char* name, const char* kind, const QString& caption, QRect geometry) {
        QTest::newRow(name) << QString::fromLatin1(kind) << caption << geometry;
    };
    row("Panel2", "QFrame", {}, {0, 0, 644, 51});
    row("edtHostNameDestino", "QLineEdit", {}, {3, 21, 156, 24});
    row("edtUsuarioDestino", "QLineEdit", {}, {163, 21, 106, 24});
    row("edtSenhaDestino", "QLineEdit", {}, {275, 21, 159, 24});
    row("edtDBDestino", "QLineEdit", {}, {437, 21, 196, 24});
    row("DateTimePicker1", "QDateEdit", {}, {5, 73, 86, 24});
    row("edtNumero", "QLineEdit", {}, {97, 72, 156, 24});
    row("rgIAT", "QGroupBox", "IAT", {259, 57, 248, 40});
    row("CheckBox1", "QCheckBox", "Cupons Faltando", {513, 54, 121, 17});
    row("Button1", "QPushButton", "Filtrar", {513, 72, 121, 25});
    row("edtVBECF", "QLineEdit", {}, {5, 122, 121, 24});
    row("edtCanECF", "QLineEdit", {}, {132, 122, 121, 24});
    row("edtDescECF", "QLineEdit", {}, {259, 122, 121, 24});
    row("edtAcresECF", "QLineEdit", {}, {386, 122, 121, 24});
    row("edtLiquidoECF", "QLineEdit", {}, {513, 122, 121, 24});
    row("edtVB", "QLineEdit", {}, {5, 177, 121, 24});
    row("edtCan", "QLineEdit", {}, {132, 177, 121, 24});
    row("edtDesc", "QLineEdit", {}, {259, 177, 121, 24});
    row("edtAcres", "QLineEdit", {}, {386, 177, 121, 24});
    row("edtLiquido", "QLineEdit", {}, {513, 177, 121, 24});
    row("Button2", "QPushButton", "Corrigir", {513, 239, 120, 25});
    row("btnDetalhes", "QPushButton", "Detalhes", {5, 272, 121, 25});
    row("btnDesfazer", "QPushButton", "Desfazer", {132, 272, 121, 25});
    row("btnMes", "QPushButton", QStringLiteral("Mês"), {259, 272, 121, 25});
    row("lblProgresso", "QLabel", {}, {386, 276, 186, 17});
    row("btnParar", "QPushButton", "Parar", {578, 272, 56, 25});
}

void WindowTest::controls() {
    QFETCH(QString, kind);
    QFETCH(QString, caption);
    QFETCH(QRect, geometry);
    QWidget* w = find<QWidget>(QTest::currentDataTag());
    QVERIFY2(w->inherits(kind.toLatin1()), w->metaObject()->className());
    const QRect inClientArea(w->mapTo(form.get(), QPoint(0, 0)), w->size());
    QCOMPARE(inClientArea, geometry);
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        QCOMPARE(button->text(), caption);
    if (auto* group = qobject_cast<QGroupBox*>(w))
        QCOMPARE(group->title(), caption);
    // The connection edits live in the panel docked at the top.
    if (QTest::currentDataTag() == QByteArray("edtHostNameDestino") ||
        QTest::currentDataTag() == QByteArray("edtDBDestino"))
        QCOMPARE(w->parentWidget(), find<QFrame>("Panel2"));
}

void WindowTest::labelledEditsShowTheirCaptionAbove_data() {
    QTest::addColumn<QString>("caption");
    for (auto [name, caption] : std::initializer_list<std::pair<const char*, const char*>>{
             {"edtHostNameDestino", "Host Name"},
             {"edtUsuarioDestino", "Usuário"},
             {"edtSenhaDestino", "Senha"},
             {"edtDBDestino", "Data Base"},
             {"edtVBECF", "VB ECF"},
             {"edtCanECF", "Cancelamentos ECF"},
             {"edtDescECF", "Descontos ECF"},
             {"edtAcresECF", "Acréscimos ECF"},
             {"edtLiquidoECF", "Líquido ECF"},
             {"edtVB", "VB"},
             {"edtCan", "Cancelamentos"},
             {"edtDesc", "Descontos"},
             {"edtAcres", "Acréscimos"},
             {"edtLiquido", "Líquido"}})
        QTest::newRow(name) << QString::fromUtf8(caption);
}

void WindowTest::labelledEditsShowTheirCaptionAbove() {
    QFETCH(QString, caption);
    auto* edit = find<QLineEdit>(QTest::currentDataTag());
    auto* label = find<QLabel>((QByteArray(QTest::currentDataTag()) + "Label").constData());
    QCOMPARE(label->text(), caption);
    QCOMPARE(label->buddy(), edit);
    QCOMPARE(label->parentWidget(), edit->parentWidget());
    QCOMPARE(label->geometry(), QRect(edit->x(), edit->y() - 16, edit->width(), 16));
    // The caption fits its column: nothing is cut.
    QVERIFY2(label->fontMetrics().horizontalAdvance(caption) <= label->width(),
             qPrintable(QString::number(label->fontMetrics().horizontalAdvance(caption))));
}

void WindowTest::initialValues() {
    QCOMPARE(find<QLineEdit>("edtHostNameDestino")->text(), QStringLiteral("localhost"));
    QCOMPARE(find<QLineEdit>("edtUsuarioDestino")->text(), QStringLiteral("root"));
    QCOMPARE(find<QLineEdit>("edtSenhaDestino")->text(), QStringLiteral("pw"));
    QCOMPARE(find<QLineEdit>("edtDBDestino")->text(), QStringLiteral("quorel_s"));
    QCOMPARE(find<QLineEdit>("edtNumero")->text(), QString());
    for (const char* name : {"edtVBECF", "edtCanECF", "edtDescECF", "edtAcresECF", "edtLiquidoECF",
                             "edtVB", "edtCan", "edtDesc", "edtAcres", "edtLiquido"}) {
        QCOMPARE(find<QLineEdit>(name)->text(), QString());
        QVERIFY(!find<QLineEdit>(name)->isReadOnly());
    }
    for (const char* name : {"lVB", "lCanc", "lDesc", "lAcres", "lLiquido"})
        QCOMPARE(find<QLabel>(name)->text(), QStringLiteral("0,00"));

    auto* picker = controlOf<QDateEdit>(*form, Role::Date);
    QCOMPARE(picker->date(), QDate(2017, 1, 13));
    QCOMPARE(picker->displayFormat(), QStringLiteral("dd/MM/yyyy"));
    QCOMPARE(picker->displayedSections(),
             QDateTimeEdit::DaySection | QDateTimeEdit::MonthSection | QDateTimeEdit::YearSection);
    QCOMPARE(picker->text(), QStringLiteral("13/01/2017"));

    auto* iat = find<QGroupBox>("rgIAT");
    const auto items = iat->findChildren<QRadioButton*>();
    QCOMPARE(items.size(), 2);
    QCOMPARE(items[0]->text(), QStringLiteral("Arredondamento"));
    QCOMPARE(items[1]->text(), QStringLiteral("Truncamento"));
    QVERIFY(items[0]->isChecked());
    QVERIFY(items[0]->y() == items[1]->y() && items[0]->x() < items[1]->x());  // two columns
    QCOMPARE(iat->toolTip(), QStringLiteral("Daruma: Arredondamento; Bematech: Truncamento"));
    // "Parar" waits, hidden, for a long step, and says what it stops.
    auto* stop = buttonOf(*form, Role::Parar);
    QVERIFY(stop->isHidden());
    QCOMPARE(stop->toolTip(),
             QStringLiteral("Para antes do próximo dia (Esc); os dias já feitos ficam"));
    QVERIFY(!controlOf<QCheckBox>(*form, Role::MissingCoupons)->isChecked());
    // The serial number's arrow opens the printers' list, twelve at a time.
    auto* printers = find<QLineEdit>("edtNumero")->findChild<QAction*>("actImpressoras");
    QVERIFY(printers);
    QCOMPARE(printers->toolTip(),
             QStringLiteral("Impressoras do banco, a reduzida mais recentemente primeiro"));
    QCOMPARE(find<QLineEdit>("edtNumero")->completer()->maxVisibleItems(), 12);
    // Detalhes waits for a verification, Desfazer for a correction of the day; Mês is ready.
    QVERIFY(!find<QPushButton>("btnDetalhes")->isEnabled());
    QVERIFY(!find<QPushButton>("btnDesfazer")->isEnabled());
    QVERIFY(find<QPushButton>("btnMes")->isEnabled());

    // Without a configured default password the password starts empty.
    MainWindow withoutDefault({}, boxes.get());
    QCOMPARE(withoutDefault.findChild<QLineEdit*>("edtSenhaDestino")->text(), QString());

    QCOMPARE(form->state().cooInicial(), 0);
    QCOMPARE(form->state().cooFinal(), 0);
    QCOMPARE(form->database().connection.hostName(), std::string("localhost"));
    // No port: the option files' counts, else the client's default, 3306.
    QCOMPARE(form->database().connection.port(), 0u);
    QCOMPARE(form->database().connection.database(), std::string("quorel_s"));
    QCOMPARE(form->database().connection.user(), std::string("root"));
}

void WindowTest::amountsAreRightAligned() {
    for (const char* name : {"edtVBECF", "edtCanECF", "edtDescECF", "edtAcresECF", "edtLiquidoECF",
                             "edtVB", "edtCan", "edtDesc", "edtAcres", "edtLiquido"}) {
        QVERIFY2(find<QLineEdit>(name)->alignment() & Qt::AlignRight, name);
        QVERIFY2(
            find<QLabel>((QByteArray(name) + "Label").constData())->alignment() & Qt::AlignRight,
            name);
    }
    for (const char* name : {"edtNumero", "edtHostNameDestino", "edtDBDestino"})
        QVERIFY2(find<QLineEdit>(name)->alignment() & Qt::AlignLeft, name);
}

void WindowTest::differenceLabelsKeepTheirRightEdge_data() {
    QTest::addColumn<int>("pair");
    QTest::addColumn<QRect>("designed");
    QTest::addColumn<int>("amountEditRightEdge");
    QTest::newRow("lVB") << int(conferez::kGrossSale) << QRect(101, 201, 25, 16) << 126;
    QTest::newRow("lCanc") << int(conferez::kCancellations) << QRect(228, 201, 25, 16) << 253;
    QTest::newRow("lDesc") << int(conferez::kDiscounts) << QRect(355, 201, 25, 16) << 380;
    QTest::newRow("lAcres") << int(conferez::kIncreases) << QRect(482, 201, 25, 16) << 507;
    QTest::newRow("lLiquido") << int(conferez::kNetSale) << QRect(611, 201, 25, 16) << 634;
}

void WindowTest::differenceLabelsKeepTheirRightEdge() {
    QFETCH(int, pair);
    QFETCH(QRect, designed);
    QFETCH(int, amountEditRightEdge);
    auto* label = find<QLabel>(QTest::currentDataTag());
    QVERIFY(label->alignment() & Qt::AlignRight);
    // A label is as wide as its text and never narrower than designed, so its right edge is the
    // designed one whatever the text: the differences line up under their amounts.
    // The first caption is the window's own, before any pass; the others a pass shows.
    const std::pair<QString, Currency> captions[] = {
        {QStringLiteral("0,00"), {}},
        {QStringLiteral("0"), Currency()},
        {QStringLiteral("-1234567,8901"), Currency::fromCount(-12345678901)}};
    for (const auto& [caption, amount] : captions) {
        if (caption != QStringLiteral("0,00"))
            form->showFigure(conferez::PairIndex(pair), Figure::Difference, amount);
        QCOMPARE(label->text(), caption);
        QCOMPARE(label->x() + label->width(), designed.x() + designed.width());
        QCOMPARE(label->y(), designed.y());
        QCOMPARE(label->height(), designed.height());
        QVERIFY(label->width() >= 25);
        QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(caption));
    }
    QVERIFY(designed.right() <= amountEditRightEdge + 2);
}

void WindowTest::windowIsFixedAtTheTopLeftCorner() {
    QCOMPARE(form->windowTitle(), QStringLiteral("Verificação de Movimentação ECF"));
    // The version stays out of the title, on the about line at the bottom left.
    QCOMPARE(find<QLabel>("lVersao")->text(), QStringLiteral("conferez " CONFEREZ_VERSION));
    const Qt::WindowFlags flags = form->windowFlags();
    QVERIFY(flags & Qt::Window);
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QCOMPARE(form->minimumSize(), QSize(644, 305));
    QCOMPARE(form->maximumSize(), QSize(644, 305));
    QCOMPARE(form->pos(), QPoint(0, 0));

    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QCOMPARE(form->size(), QSize(644, 305));
    form->resize(900, 500);
    QCOMPARE(form->size(), QSize(644, 305));
    form->showMaximized();
    QTest::qWait(50);
    QCOMPARE(form->size(), QSize(644, 305));

    const QFontInfo font(form->font());
    QVERIFY2(font.pixelSize() == 13 || font.family() != QStringLiteral("Tahoma"),
             qPrintable(font.family()));
}

void WindowTest::tabOrderStartsOnFiltrar() {
    form->show();
    QApplication::setActiveWindow(form.get());
    QVERIFY(QTest::qWaitForWindowActive(form.get()));

    auto focusedName = [] {
        QWidget* w = QApplication::focusWidget();
        if (!w)
            return QString();
        if (qobject_cast<QRadioButton*>(w))  // a radio group takes the focus on its item
            w = w->parentWidget();
        return w->objectName();
    };
    QCOMPARE(focusedName(), QStringLiteral("Button1"));
    const QStringList expected = {"DateTimePicker1",
                                  "edtNumero",
                                  "edtVB",
                                  "edtCan",
                                  "edtDesc",
                                  "edtAcres",
                                  "edtLiquido",
                                  "edtVBECF",
                                  "edtCanECF",
                                  "edtDescECF",
                                  "edtAcresECF",
                                  "edtLiquidoECF",
                                  "edtHostNameDestino",
                                  "edtUsuarioDestino",
                                  "edtSenhaDestino",
                                  "edtDBDestino",
                                  "rgIAT",
                                  "Button2",
                                  "CheckBox1",
                                  "btnMes",  // Detalhes and Desfazer wait, disabled
                                  "Button1"};
    QStringList visited;
    for (int i = 0; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << focusedName();
    }
    QCOMPARE(visited, expected);
}

void WindowTest::typedDatesLandInTheDate_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("pasted");
    QTest::addColumn<QDate>("date");
    QTest::newRow("slashes") << QStringLiteral("14/02/2016") << false << QDate(2016, 2, 14);
    QTest::newRow("hyphens") << QStringLiteral("14-02-2016") << false << QDate(2016, 2, 14);
    QTest::newRow("no separators") << QStringLiteral("14022016") << false << QDate(2016, 2, 14);
    QTest::newRow("one-digit fields") << QStringLiteral("1/2/2016") << false << QDate(2016, 2, 1);
    QTest::newRow("pasted") << QStringLiteral("14/02/2016") << true << QDate(2016, 2, 14);
}

// Tab from Filtrar to the date, then a date typed key by key, each key going where the focus is,
// or pasted whole: it lands in the date, the focus stays on it, and the serial number keeps what
// was typed there.
void WindowTest::typedDatesLandInTheDate() {
    QFETCH(QString, keys);
    QFETCH(bool, pasted);
    QFETCH(QDate, date);
    form->show();
    QApplication::setActiveWindow(form.get());
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    auto* serial = find<QLineEdit>("edtNumero");
    auto* picker = find<QDateEdit>("DateTimePicker1");
    serial->setText(QStringLiteral("BE0001"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), picker);
    if (pasted) {
        QGuiApplication::clipboard()->setText(keys);
        QTest::keySequence(QApplication::focusWidget(), QKeySequence::Paste);
    } else {
        for (const QChar key : keys) QTest::keyClick(QApplication::focusWidget(), key.toLatin1());
    }
    QCOMPARE(picker->date(), date);
    QCOMPARE(QApplication::focusWidget(), picker);
    QCOMPARE(serial->text(), QStringLiteral("BE0001"));
}

// The serial number edit shows a whole serial beside its list's arrow (with the cursor at its
// end, the first character is still in sight), and the list shows each printer's whole.
void WindowTest::serialNumbersShowWhole() {
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    auto* serial = find<QLineEdit>("edtNumero");
    for (const QString& number : {QString::fromLatin1(conferez::form::kWideSerial), kDemoSerial}) {
        serial->setText(number);
        serial->setCursorPosition(int(number.size()));
        form->grab();  // laid out and drawn as shown
        QVERIFY2(serial->cursorPositionAt(QPoint(3, serial->height() / 2)) == 0,
                 qPrintable(number + " scrolls in its edit"));
    }
    // More printers than the list shows at once: it scrolls, its bar beside the serial numbers.
    std::vector<std::string> printers{kDemoSerial.toStdString(), conferez::form::kWideSerial};
    for (int n = 10; printers.size() <= std::size_t(conferez::form::kPrinterListRows); ++n)
        printers.push_back("DR0512BR0000000543" + std::to_string(n));
    form->showPrinters(printers);
    auto* completer = serial->completer();
    serial->clear();
    serial->findChild<QAction*>("actImpressoras")->trigger();
    QAbstractItemView* list = completer->popup();
    QVERIFY(list->isVisible());
    const QFontMetrics metrics(list->font());
    // An item's text stands inside its focus frame's margins.
    const int margins = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QModelIndex index = list->model()->index(row, 0);
        const QString text = index.data().toString();
        QVERIFY2(list->viewport()->width() - margins >= metrics.horizontalAdvance(text),
                 qPrintable(QStringLiteral("%1 is cut in the list: %2 of %3 px")
                                .arg(text)
                                .arg(metrics.horizontalAdvance(text))
                                .arg(list->viewport()->width() - margins)));
    }
    list->hide();
}

// Every progress line a step shows, at its widest, fits the line: its count and total in sight.
void WindowTest::progressLinesFitTheirLine() {
    auto* line = find<QLabel>("lblProgresso");
    const QFontMetrics metrics(line->font());
    for (const std::string& text : conferez::form::widestProgressLines()) {
        const QString shown = QString::fromStdString(text);
        QVERIFY2(metrics.horizontalAdvance(shown) <= line->width(),
                 qPrintable(QStringLiteral("%1: %2 of %3 px")
                                .arg(shown)
                                .arg(metrics.horizontalAdvance(shown))
                                .arg(line->width())));
    }
}

// The month view's marks are in the face itself of every face the window may take (a face
// without one shows an empty box, or another face's glyph).
void WindowTest::theMonthsMarksAreInEveryFaceOfTheWindow() {
    using conferez::reports::DayStatus;
    int checked = 0;
    for (const QString& face : conferez::windowFaces()) {
        if (!QFontDatabase::families().contains(face, Qt::CaseInsensitive))
            continue;
        QFont font(face);
        font.setPixelSize(13);
        const QRawFont raw = QRawFont::fromFont(font);
        for (DayStatus status :
             {DayStatus::Agrees, DayStatus::Differs, DayStatus::MissingReduction}) {
            const QString mark = QString::fromUtf8(conferez::reports::dayStatusLook(status).symbol);
            for (const char32_t c : mark.toUcs4())
                QVERIFY2(raw.supportsCharacter(c), qPrintable(face + " lacks " + mark));
        }
        ++checked;
    }
    QVERIFY2(checked > 0, "no face of the window is installed");
}

// The dialogs, filled as a month of eleven printers fills them.
using DialogMaker = std::function<std::unique_ptr<QDialog>(QWidget* parent)>;
Q_DECLARE_METATYPE(DialogMaker)

void WindowTest::dialogsFitTheScreen_data() {
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<DialogMaker>("make");
    const std::vector<std::pair<const char*, DialogMaker>> dialogs{
        {"Detalhes",
         [](QWidget* parent) {
             conferez::Explanation e;
             e.verification.reductionFound = e.verification.complete = true;
             e.coupons.resize(300);
             return std::make_unique<conferez::DetailsDialog>(conferez::reports::detailsTable(e),
                                                              parent);
         }},
        {"Desfazer",
         [](QWidget* parent) {
             conferez::form::UndoQuestion q;
             q.heading = conferez::form::batchRunsHeading(1);
             for (int n = 0; n < 20; ++n) q.question += "Desfazer o lote 1 ou só este dia? ";
             q.runs.resize(90);
             q.preview.resize(180);
             q.offersTheDay = true;
             return std::make_unique<conferez::UndoDialog>(q, parent);
         }},
        {"Mês",
         [](QWidget* parent) {
             return std::make_unique<conferez::MonthDialog>(conferez::test::elevenPrinters(),
                                                            parent);
         }},
        {"Corrigir o mês",
         [](QWidget* parent) {
             return std::make_unique<conferez::MonthCorrectionDialog>(
                 QStringLiteral("Corrigir 200 dias de 01/2017? ").repeated(10),
                 std::vector<conferez::form::MonthCorrectionRow>(200), parent);
         }},
        {"o resultado do mês",
         [](QWidget* parent) {
             conferez::MonthCorrectionResult result;
             result.days.assign(81, conferez::MonthDayResult{.day = {"BE0001", {2017, 1, 13}}});
             return std::make_unique<conferez::MonthResultDialog>(
                 QStringLiteral("81 dias corrigidos, 0 pulados, 0 com erro."), result, parent);
         }},
    };
    for (const QSize screen : {QSize(1024, 600), QSize(1366, 768)}) {
        for (const auto& [name, make] : dialogs)
            QTest::newRow(qPrintable(QStringLiteral("%1 on %2x%3")
                                         .arg(QString::fromUtf8(name))
                                         .arg(screen.width())
                                         .arg(screen.height())))
                << screen << make;
    }
}

// On a 1024x600 and a 1366x768 screen, every dialog lies within the screen's available area, its
// buttons and grids inside it: what does not fit scrolls in the grids.
void WindowTest::dialogsFitTheScreen() {
    QFETCH(QSize, screen);
    QFETCH(DialogMaker, make);
    QScreen* on = nullptr;
    for (QScreen* s : QGuiApplication::screens()) {
        if (s->size() == screen)
            on = s;
    }
    if (!on)
        QSKIP("the screens of tests/window/screens.json are not there");
    form->setScreen(on);
    form->move(on->geometry().topLeft());
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    const std::unique_ptr<QDialog> dialog = make(form.get());
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    const QRect area = on->availableGeometry();
    QVERIFY2(area.contains(dialog->frameGeometry()),
             qPrintable(QStringLiteral("%1 x %2 at %3, %4 on %5 x %6")
                            .arg(dialog->frameGeometry().width())
                            .arg(dialog->frameGeometry().height())
                            .arg(dialog->frameGeometry().x())
                            .arg(dialog->frameGeometry().y())
                            .arg(area.width())
                            .arg(area.height())));
    for (QWidget* part : dialog->findChildren<QWidget*>()) {
        if (!qobject_cast<QPushButton*>(part) && !qobject_cast<QTableWidget*>(part))
            continue;
        const QRect place(part->mapTo(dialog.get(), QPoint(0, 0)), part->size());
        QVERIFY2(dialog->rect().contains(place), qPrintable(part->objectName() + " is cut"));
    }
    dialog->hide();
}

void WindowTest::desfazerOfADayOfABatchOffersTheDayOrTheBatch_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("answer");
    QTest::newRow("the day") << QStringLiteral("btnDesfazerDia")
                             << int(conferez::form::UndoAnswer::TheDayOnly);
    QTest::newRow("the batch") << QStringLiteral("btnConfirmar")
                               << int(conferez::form::UndoAnswer::Undo);
    QTest::newRow("neither") << QString() << int(conferez::form::UndoAnswer::Cancel);
}

// A day of a batch: the heading says whose runs are listed, and the operator chooses the day
// shown alone, the whole batch, or nothing.
void WindowTest::desfazerOfADayOfABatchOffersTheDayOrTheBatch() {
    QFETCH(QString, button);
    QFETCH(int, answer);
    conferez::form::UndoQuestion question;
    question.heading = conferez::form::batchRunsHeading(3);
    question.question = "Desfazer o lote 3?";
    question.offersTheDay = true;
    QStringList labels, buttons;
    boxes->onDialog = [&](QDialog& dialog) {
        for (const QLabel* label : dialog.findChildren<QLabel*>()) labels << label->text();
        for (const QPushButton* b : dialog.findChildren<QPushButton*>()) buttons << b->text();
        if (button.isEmpty())
            return int(QDialog::Rejected);
        dialog.findChild<QPushButton*>(button)->click();
        return dialog.result();
    };
    QCOMPARE(int(form->confirmUndo(question)), answer);
    QVERIFY(labels.contains(QString::fromStdString(question.heading)));
    for (const char* caption : {"Desfazer só este dia", "Desfazer o lote", "Cancelar"})
        QVERIFY2(buttons.contains(QString::fromUtf8(caption)), caption);
}

void WindowTest::passwordNeverShowsItsCharacters() {
    auto* password = find<QLineEdit>("edtSenhaDestino");
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    password->setText(QStringLiteral("s3cr3t"));
    QCOMPARE(password->displayText(), QStringLiteral("******"));
    QCOMPARE(form->inputs().connection.password, std::string("s3cr3t"));
}

void WindowTest::portReadsAndWritesTheControls() {
    find<QLineEdit>("edtNumero")->setText(QStringLiteral("BE0123 'x'"));
    QCOMPARE(form->inputs().serial, std::string("BE0123 'x'"));
    find<QLineEdit>("edtDBDestino")->setText(QStringLiteral("movimento_ção"));
    QCOMPARE(form->inputs().connection.database, std::string("movimento_ção"));
    QCOMPARE(form->inputs().connection.hostName, std::string("localhost"));
    QCOMPARE(form->inputs().connection.user, std::string("root"));
    QCOMPARE(form->inputs().connection.password, std::string("pw"));

    form->showFigure(conferez::kGrossSale, Figure::SalesTotal, Currency::fromCount(12345000));
    QCOMPARE(find<QLineEdit>("edtVB")->text(), QStringLiteral("1234,5"));
    form->showFigure(conferez::kNetSale, Figure::PrinterTotal, Currency::fromCount(-100));
    QCOMPARE(find<QLineEdit>("edtLiquidoECF")->text(), QStringLiteral("-0,01"));

    form->showColour(conferez::kCancellations, conferez::Colour::Yellow);
    QCOMPARE(find<QLineEdit>("edtCan")->palette().color(QPalette::Text), QColor(255, 255, 0));
    form->showColour(conferez::kCancellations, conferez::Colour::Green);
    QCOMPARE(find<QLineEdit>("edtCan")->palette().color(QPalette::Active, QPalette::Text),
             QColor(0, 128, 0));
    QCOMPARE(find<QLineEdit>("edtCan")->palette().color(QPalette::Inactive, QPalette::Text),
             QColor(0, 128, 0));

    form->showOtherMode(conferez::kDiscounts, "Truncamento: 0,01");
    QCOMPARE(find<QLabel>("lDesc")->toolTip(), QStringLiteral("Truncamento: 0,01"));

    QCOMPARE(form->inputs().date, (conferez::CalendarDate{2017, 1, 13}));
    controlOf<QDateEdit>(*form, Role::Date)->setDate(QDate(2016, 12, 31));
    QCOMPARE(form->inputs().date, (conferez::CalendarDate{2016, 12, 31}));

    QCOMPARE(form->inputs().iatMode, IatMode::Rounding);
    find<QRadioButton>("rgIAT_1")->setChecked(true);
    QCOMPARE(form->inputs().iatMode, IatMode::Truncation);
    QVERIFY(!find<QRadioButton>("rgIAT_0")->isChecked());
    form->setIatMode(IatMode::Rounding);
    QCOMPARE(form->inputs().iatMode, IatMode::Rounding);
    form->enableButtons(true, false);
    QVERIFY(buttonOf(*form, Role::Detalhes)->isEnabled());
    QVERIFY(!buttonOf(*form, Role::Desfazer)->isEnabled());
    form->enableButtons(false, true);
    QVERIFY(!buttonOf(*form, Role::Detalhes)->isEnabled());
    QVERIFY(buttonOf(*form, Role::Desfazer)->isEnabled());
    find<QRadioButton>("rgIAT_1")->setChecked(true);

    QVERIFY(!form->inputs().missingCoupons);
    controlOf<QCheckBox>(*form, Role::MissingCoupons)->setChecked(true);
    QVERIFY(form->inputs().missingCoupons);

    form->show();
    QApplication::setActiveWindow(form.get());
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    form->focusDate();
    QCOMPARE(QApplication::focusWidget(), controlOf<QDateEdit>(*form, Role::Date));
}

void WindowTest::theIatOptionSaysWhyItShowsItsMode_data() {
    using conferez::IatSource;
    QTest::addColumn<bool>("truncation");
    QTest::addColumn<int>("source");  // an IatSource
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("hint");
    QTest::newRow("kept") << true << int(IatSource::Kept)
                          << QStringLiteral("IAT: guardado para esta impressora")
                          << QStringLiteral("Truncamento: modo guardado para esta impressora.");
    QTest::newRow("chosen") << false << int(IatSource::Given)
                            << QStringLiteral("IAT: escolhido na tela")
                            << QStringLiteral("Arredondamento: escolhido na tela.");
    QTest::newRow("default") << false << int(IatSource::Default)
                             << QStringLiteral("IAT: padrão (nenhum guardado)")
                             << QStringLiteral(
                                    "Arredondamento: padrão, sem modo guardado para "
                                    "esta impressora.");
    QTest::newRow("journal") << true << int(IatSource::Journal)
                             << QStringLiteral("IAT: o da execução do diário")
                             << QStringLiteral("Truncamento: o da execução do diário.");
}

// The mode the form took for a day, and why, beside the IAT option: its caption, which fits the
// group, and its hint, which keeps the makers' modes.
void WindowTest::theIatOptionSaysWhyItShowsItsMode() {
    QFETCH(bool, truncation);
    QFETCH(int, source);
    QFETCH(QString, caption);
    QFETCH(QString, hint);
    const IatMode mode = truncation ? IatMode::Truncation : IatMode::Rounding;
    form->setIatMode(mode);
    form->showIatChoice({mode, conferez::IatSource(source)});
    auto* iat = find<QGroupBox>("rgIAT");
    QCOMPARE(iat->title(), caption);
    QVERIFY2(iat->fontMetrics().horizontalAdvance(caption) + 12 <= iat->width(),
             qPrintable(QString::number(iat->fontMetrics().horizontalAdvance(caption))));
    QCOMPARE(iat->toolTip(),
             hint + QStringLiteral(" Daruma: Arredondamento; Bematech: Truncamento"));
    QVERIFY(find<QRadioButton>(truncation ? "rgIAT_1" : "rgIAT_0")->isChecked());
}

void WindowTest::messagesGoToAnInformationBox() {
    form->showMessage("CCF :11 Está faltando.");
    QCOMPARE(boxes->boxes.size(), 1);
    QCOMPARE(boxes->boxes[0].kind, QStringLiteral("information"));
    QCOMPARE(boxes->boxes[0].title, QStringLiteral("conferez"));
    // Shown exactly as the pass wrote it: no full stop rule for messages.
    QCOMPARE(boxes->boxes[0].text, QStringLiteral("CCF :11 Está faltando."));
    form->showMessage("Dados Ok");
    QCOMPARE(boxes->boxes[1].text, QStringLiteral("Dados Ok"));
}

void WindowTest::errorBoxText_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    auto row = [](const char* tag, const QString& message, const QString& shown) {
        QTest::newRow(tag) << message << shown;
    };
    row("letter", "SQL Error: Access denied", "SQL Error: Access denied.");
    row("already a full stop", "Falhou.", "Falhou.");
    row("empty", "", "");
    row("blank", "Falhou ", "Falhou ");
    row("comma", "Falhou,", "Falhou,");
    row("hyphen", "Falhou-", "Falhou-");
    row("slash sorts after the stop", "a/b/", "a/b/.");
    row("digit", "Field 'x' not found 2", "Field 'x' not found 2.");
    row("quote sorts before the stop", "Field 'cancelamentos'", "Field 'cancelamentos'");
    row("closing parenthesis", "Can't connect (111)", "Can't connect (111)");
    row("accented letter", QStringLiteral("Movimentação"), QStringLiteral("Movimentação."));
    row("line break", "TCalculo.Truncamento: \r", "TCalculo.Truncamento: \r");
}

void WindowTest::errorBoxText() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(conferez::errorBoxText(message), shown);
}

void WindowTest::startUpDoesNotConnect() {
    // Settings that reach no server: creating and showing the window must not care.
    MainWindow window("whatever", boxes.get());
    window.database().connection.setPort(closedPort());
    window.findChild<QLineEdit*>("edtHostNameDestino")->setText("127.0.0.1");
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!window.database().connection.isOpen());
    QVERIFY(boxes->boxes.isEmpty());
}

void WindowTest::waitCursorFromTheClickToTheFirstBox_data() {
    QTest::addColumn<int>("button");           // its role in the form table
    QTest::addColumn<bool>("reachable");       // the demo database, or a port nothing answers on
    QTest::addColumn<bool>("missingCoupons");  // the demo's missing coupon gives a first message
    QTest::addColumn<QStringList>("boxKinds");
    const int filtrar = int(Role::Filtrar), corrigir = int(Role::Corrigir);
    QTest::newRow("Filtrar without a box") << filtrar << true << false << QStringList{};
    QTest::newRow("Filtrar with messages")
        << filtrar << true << true << QStringList{"information", "information"};
    QTest::newRow("Filtrar with an error") << filtrar << false << false << QStringList{"error"};
    QTest::newRow("Corrigir with an error") << corrigir << false << false << QStringList{"error"};
}

// The wait cursor shows while the pass writes its figures, is gone when any box opens, and
// never outlives the click.
void WindowTest::waitCursorFromTheClickToTheFirstBox() {
    QFETCH(int, button);
    QFETCH(bool, reachable);
    QFETCH(bool, missingCoupons);
    QFETCH(QStringList, boxKinds);
    std::optional<DemoDatabase> demo;
    if (reachable) {
        if (!qEnvironmentVariableIsSet("CONFEREZ_TEST_SOCKET"))
            QSKIP("needs the test server (scripts/test.sh starts it)");
        demo.emplace();
        QVERIFY(!demo->name().isEmpty());
        find<QLineEdit>("edtDBDestino")->setText(demo->name());
        find<QLineEdit>("edtSenhaDestino")->clear();
        find<QLineEdit>("edtNumero")->setText(kDemoSerial);
        controlOf<QCheckBox>(*form, Role::MissingCoupons)->setChecked(missingCoupons);
    } else {
        form->database().connection.setPort(closedPort());
        find<QLineEdit>("edtHostNameDestino")->setText("127.0.0.1");
    }
    // The cursor at each figure the pass writes, with the number of boxes open before it.
    QStringList cursorsWhileWriting;
    connect(find<QLineEdit>("edtVBECF"), &QLineEdit::textChanged, form.get(), [&] {
        cursorsWhileWriting << QStringLiteral("%1 after %2 boxes")
                                   .arg(overrideCursorShape())
                                   .arg(boxes->boxes.size());
    });
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QCOMPARE(overrideCursorShape(), QStringLiteral("none"));

    QTest::mouseClick(buttonOf(*form, Role(button)), Qt::LeftButton);
    QStringList kinds;
    for (const auto& box : boxes->boxes) {
        kinds << box.kind;
        QCOMPARE(box.title, QStringLiteral("conferez"));
        QCOMPARE(box.cursor, QStringLiteral("none"));
    }
    QCOMPARE(kinds, boxKinds);
    if (reachable && boxKinds.isEmpty())
        QCOMPARE(cursorsWhileWriting, QStringList{"wait after 0 boxes"});
    for (const QString& seen : cursorsWhileWriting) {
        if (seen.endsWith(QStringLiteral(" after 0 boxes")))
            QCOMPARE(seen.section(' ', 0, 0), QStringLiteral("wait"));
        else
            QCOMPARE(seen.section(' ', 0, 0), QStringLiteral("none"));
    }
    QCOMPARE(overrideCursorShape(), QStringLiteral("none"));  // the stack is empty again
}

void WindowTest::fillWithSampleFigures() {
    find<QLineEdit>("edtNumero")->setText(QStringLiteral("BE091210100011223344"));
    using enum Figure;
    const std::tuple<Figure, conferez::PairIndex, std::int64_t> figures[] = {
        {PrinterTotal, conferez::kGrossSale, 12345600},
        {PrinterTotal, conferez::kCancellations, 123400},
        {PrinterTotal, conferez::kDiscounts, 55000},
        {PrinterTotal, conferez::kIncreases, 0},
        {PrinterTotal, conferez::kNetSale, 12167200},
        {SalesTotal, conferez::kGrossSale, 12345600},
        {SalesTotal, conferez::kCancellations, 123000},
        {SalesTotal, conferez::kDiscounts, 55100},
        {SalesTotal, conferez::kIncreases, 0},
        {SalesTotal, conferez::kNetSale, 12167500},
        {Difference, conferez::kGrossSale, 0},
        {Difference, conferez::kCancellations, 400},
        {Difference, conferez::kDiscounts, -100},
        {Difference, conferez::kIncreases, 0},
        {Difference, conferez::kNetSale, -300}};
    for (const auto& [figure, pair, count] : figures)
        form->showFigure(pair, figure, Currency::fromCount(count));
    using enum conferez::Colour;
    const conferez::Colour colours[] = {Green, Red, Yellow, Green, Yellow};
    for (int k = 0; k < conferez::kPairCount; ++k)
        form->showColour(conferez::PairIndex(k), colours[k]);
}

void WindowTest::renderToPng() {
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    const QString dir = QStringLiteral(CONFEREZ_BUILD_DIR);
    const QImage initial = form->grab().toImage();
    QCOMPARE(initial.size() / initial.devicePixelRatio(), QSize(644, 305));
    QVERIFY(initial.save(dir + "/conferez-window.png"));

    fillWithSampleFigures();
    QVERIFY(form->grab().save(dir + "/conferez-window-figures.png"));
}

// The demo tests reach the private test server through its socket, as root; without it they
// fail, as every other suite that needs the server does, rather than pass unrun.
static const char* const kTestServerMissing =
    "The test server is not set: CONFEREZ_TEST_SOCKET is missing. Run the tests with "
    "scripts/test.sh, or start scripts/mariadb-private.sh and export what its 'env' command "
    "prints.";

QStringList WindowTest::amounts(MainWindow& window, std::initializer_list<const char*> names) {
    QStringList texts;
    for (const char* name : names) {
        const QString n = QString::fromLatin1(name);
        if (auto* label = window.findChild<QLabel*>(n))
            texts << label->text();
        else
            texts << window.findChild<QLineEdit*>(n)->text();
    }
    return texts;
}

static constexpr std::initializer_list<const char*> kEcf = {"edtVBECF", "edtCanECF", "edtDescECF",
                                                            "edtAcresECF", "edtLiquidoECF"};
static constexpr std::initializer_list<const char*> kSales = {"edtVB", "edtCan", "edtDesc",
                                                              "edtAcres", "edtLiquido"};
static constexpr std::initializer_list<const char*> kDifferences = {"lVB", "lCanc", "lDesc",
                                                                    "lAcres", "lLiquido"};

// "Mês" opens the month in the window, in the month page's colours; a click on a day puts its
// printer and date into the form and filters it. The serial number edit then offers the printers.
void WindowTest::monthViewOpensADayClickedInIt() {
    QVERIFY2(!qEnvironmentVariableIsEmpty("CONFEREZ_TEST_SOCKET"), kTestServerMissing);
    DemoWindow demo(boxes.get());
    QVERIFY(!demo.demo.name().isEmpty());
    MainWindow& window = demo.window;
    window.findChild<QLineEdit*>("edtNumero")->setText(QStringLiteral("typed by hand"));
    controlOf<QDateEdit>(window, Role::Date)->setDate(QDate(2017, 1, 2));
    window.show();

    QStringList statuses, counts;
    QString title;
    boxes->onDialog = [&](QDialog& dialog) {
        auto* grid = dialog.findChild<QTableWidget*>("tblMes");
        if (!grid)
            return int(QDialog::Rejected);
        title = dialog.findChild<QLabel*>("lblMes")->text();
        for (int r = 0; r < grid->rowCount(); ++r) {
            for (int day : {11, 12, 13, 14, 15})
                statuses << grid->item(r, 0)->text() + " " + QString::number(day) + " " +
                                grid->item(r, day)->data(Qt::UserRole).toString() + " " +
                                grid->item(r, day)->background().color().name();
            counts << grid->item(r, 32)->text() + "/" + grid->item(r, 33)->text() + "/" +
                          grid->item(r, 34)->text();
        }
        dialog.show();
        if (!QTest::qWaitForWindowExposed(&dialog))
            return int(QDialog::Rejected);
        QDir().mkpath(QStringLiteral(CONFEREZ_BUILD_DIR));
        dialog.grab().save(QStringLiteral(CONFEREZ_BUILD_DIR "/conferez-mes.png"));
        QTableWidgetItem* day = grid->item(1, 12);  // the second printer's 12th
        grid->scrollToItem(day);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(day).center());
        return dialog.result();
    };
    QTest::mouseClick(buttonOf(window, Role::Mes), Qt::LeftButton);

    QCOMPARE(title, QStringLiteral("Janeiro de 2017"));
    const QString be = kDemoSerial, dr = QStringLiteral("DR0512BR000000054321");
    QCOMPARE(statuses,
             (QStringList{be + " 11 agrees #a5d6a7", be + " 12 agrees #a5d6a7",
                          be + " 13 differs #ef9a9a", be + " 14 agrees #a5d6a7",
                          be + " 15 no-reduction #eeeeee", dr + " 11 no-reduction #eeeeee",
                          dr + " 12 agrees #a5d6a7", dr + " 13 agrees #a5d6a7",
                          dr + " 14 no-reduction #eeeeee", dr + " 15 no-reduction #eeeeee"}));
    QCOMPARE(counts, (QStringList{"3/1/0", "2/0/0"}));
    // The day clicked, filtered: no message, its totals on the form.
    QCOMPARE(boxes->boxes.size(), 1);
    QCOMPARE(window.findChild<QLineEdit*>("edtNumero")->text(), dr);
    QCOMPARE(controlOf<QDateEdit>(window, Role::Date)->date(), QDate(2017, 1, 12));
    QCOMPARE(window.findChild<QLineEdit*>("edtVB")->text(), QStringLiteral("80"));
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    // The printers the database knows, the most recently reduced first, offered by the edit.
    auto* completer = window.findChild<QLineEdit*>("edtNumero")->completer();
    QVERIFY(completer);
    QCOMPARE(qobject_cast<QStringListModel*>(completer->model())->stringList(),
             (QStringList{be, dr}));
}

// The demo's month corrected with a second differing day (the second printer's 12th), then
// Desfazer on the 13th the form shows: the result counts the days in its grid; Desfazer lists the
// batch's runs with their printers and days and puts back the day shown alone; the form then
// shows that day as the server has it, differing again. The dialogs' screenshots go to the build
// folder.
void WindowTest::corrigirOMesAndDesfazerOfOneDay() {
    QVERIFY2(!qEnvironmentVariableIsEmpty("CONFEREZ_TEST_SOCKET"), kTestServerMissing);
    DemoWindow demo(boxes.get());
    const QString& db = demo.demo.name();
    QVERIFY(!db.isEmpty());
    QVERIFY(runClient({db, "-e", "UPDATE reducoes SET gt = 40290.05 WHERE idReducao = 5"}));
    MainWindow& window = demo.window;
    QTemporaryDir folder;
    window.setJournalFile(folder.filePath("journal.sqlite3").toStdString());
    window.show();
    QTest::mouseClick(buttonOf(window, Role::Filtrar), Qt::LeftButton);
    QCOMPARE(amounts(window, kDifferences), (QStringList{"0,03", "0,03", "0", "0", "0"}));

    QString summary;
    QList<QStringList> days, runs;
    QString heading;
    int months = 0;
    const auto shoot = [](QDialog& dialog, const char* file) {
        dialog.show();
        if (QTest::qWaitForWindowExposed(&dialog))
            dialog.grab().save(QStringLiteral(CONFEREZ_BUILD_DIR "/") + QString::fromLatin1(file));
    };
    boxes->onDialog = [&](QDialog& dialog) {
        const QString name = dialog.objectName();
        if (name == QStringLiteral("dlgMes")) {
            if (++months > 1)
                return int(QDialog::Rejected);
            dialog.findChild<QPushButton*>("btnCorrigirMes")->click();
            return dialog.result();
        }
        if (name == QStringLiteral("dlgCorrigirMes"))
            return int(QDialog::Accepted);
        if (name == QStringLiteral("dlgResultadoMes")) {
            summary = dialog.findChild<QLabel*>("lblResumo")->text();
            days = gridTexts(*dialog.findChild<QTableWidget*>("tblResultado"));
            shoot(dialog, "conferez-resultado-mes.png");
            return int(QDialog::Rejected);
        }
        // Desfazer.
        runs = gridTexts(*dialog.findChild<QTableWidget*>("tblExecucoes"));
        heading = dialog.findChildren<QLabel*>().value(0)->text();
        shoot(dialog, "conferez-desfazer-lote.png");
        dialog.findChild<QPushButton*>("btnDesfazerDia")->click();
        return dialog.result();
    };
    QTest::mouseClick(buttonOf(window, Role::Mes), Qt::LeftButton);
    QCOMPARE(summary, QStringLiteral("Lote 1: 2 dias corrigidos, 0 pulados, 0 com erro."));
    QCOMPARE(days.size(), 2);
    QCOMPARE(days[0].mid(0, 4),
             (QStringList{kDemoSerial, "13/01/2017", "arredondamento", "corrigido, confere"}));
    // The form shows the corrected day as the server has it.
    QCOMPARE(amounts(window, kDifferences), (QStringList{"0", "0", "0", "0", "0"}));

    QTest::mouseClick(buttonOf(window, Role::Desfazer), Qt::LeftButton);
    QCOMPARE(heading, QString::fromStdString(conferez::form::batchRunsHeading(1)));
    QCOMPARE(runs.size(), 2);
    QCOMPARE(runs[1].mid(0, 3), (QStringList{"1", kDemoSerial, "13/01/2017"}));
    QCOMPARE(runs[0].mid(0, 3), (QStringList{"2", "DR0512BR000000054321", "12/01/2017"}));
    // Only the day shown went back; the form shows it differing again.
    QCOMPARE(clientOutput(db, "SELECT valUn FROM itens WHERE idItem IN (13, 30) ORDER BY idItem"),
             QStringLiteral("7.900\n80.050\n"));
    QCOMPARE(amounts(window, kDifferences), (QStringList{"0,03", "0,03", "0", "0", "0"}));
    QStringList kinds;
    for (const auto& box : boxes->boxes) kinds << box.kind + " " + box.text;
    QCOMPARE(kinds, (QStringList{"dialog dlgMes", "dialog dlgCorrigirMes", "dialog dlgResultadoMes",
                                 "dialog dlgMes", "dialog dlgDesfazer"}));
}

// A second session of the test's own, holding the demo day's item 13 locked until it goes: what
// a till writing its sales does to a correction.
class HeldItem {
  public:
    explicit HeldItem(const QString& database) {
        holder_.setSocket(qEnvironmentVariable("CONFEREZ_TEST_SOCKET").toStdString());
        holder_.setDatabase(database.toStdString());
        holder_.setPassword(qEnvironmentVariable("CONFEREZ_TEST_PASSWORD").toStdString());
        holder_.open();
        holder_.execute("START TRANSACTION");
        conferez::db::Query lock(holder_, "holder");
        lock.setSQL("SELECT idItem FROM itens WHERE idItem = 13 FOR UPDATE");
        lock.open();
    }
    ~HeldItem() { holder_.execute("ROLLBACK"); }
    HeldItem(const HeldItem&) = delete;
    HeldItem& operator=(const HeldItem&) = delete;

  private:
    conferez::db::Connection holder_;
};

void WindowTest::pararCutsTheWaitForAnotherProgramsLock_data() {
    QTest::addColumn<bool>("byClosing");
    QTest::newRow("Parar") << false;
    QTest::newRow("closing the window") << true;
}

// Another program holds the day's rows, and the correction waits for them (the lock wait long,
// so that only the stop can end it): the progress line and "Parar" stay in sight, and "Parar" or
// closing the window cuts the wait off at once; the day says so, nothing is written, the window
// stays open, and the month is shown again.
void WindowTest::pararCutsTheWaitForAnotherProgramsLock() {
    QFETCH(bool, byClosing);
    QVERIFY2(!qEnvironmentVariableIsEmpty("CONFEREZ_TEST_SOCKET"), kTestServerMissing);
    DemoWindow demo(boxes.get());
    const QString& db = demo.demo.name();
    QVERIFY(!db.isEmpty());
    MainWindow& window = demo.window;
    QTemporaryDir folder;
    window.setJournalFile(folder.filePath("journal.sqlite3").toStdString());
    window.database().connection.setLockWaitTimeout(3600);
    window.show();
    auto* stop = window.findChild<QPushButton*>("btnParar");
    auto* line = window.findChild<QLabel*>("lblProgresso");
    QVERIFY(stop && line);
    const QString before = demoItems(db);
    QVERIFY(!before.isEmpty());
    const HeldItem held(db);

    QStringList seen;
    QList<QStringList> result;
    int months = 0;
    std::function<void()> stopOnceWaiting = [&] {
        // The day's locking read has reached the server: it cannot end while the item is held.
        const QString waiting = clientOutput(
            db, QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = '") +
                    db +
                    QStringLiteral("' AND ID <> CONNECTION_ID() AND INFO LIKE '%FOR UPDATE%'"));
        if (waiting.trimmed() != QStringLiteral("1")) {
            QMetaObject::invokeMethod(stop, stopOnceWaiting, Qt::QueuedConnection);
            return;
        }
        seen << line->text() + (stop->isVisible() ? " +Parar" : "");
        if (byClosing)
            window.close();
        else
            QTest::mouseClick(stop, Qt::LeftButton);
    };
    boxes->onDialog = [&](QDialog& dialog) {
        if (dialog.objectName() == QStringLiteral("dlgMes")) {
            if (++months > 1)
                return int(QDialog::Rejected);
            dialog.findChild<QPushButton*>("btnCorrigirMes")->click();
            return dialog.result();
        }
        if (dialog.objectName() == QStringLiteral("dlgResultadoMes")) {
            result = gridTexts(*dialog.findChild<QTableWidget*>("tblResultado"));
            return int(QDialog::Rejected);
        }
        // Confirmed; the day's correction is then waited for, once the server says it waits.
        QMetaObject::invokeMethod(stop, stopOnceWaiting, Qt::QueuedConnection);
        return int(QDialog::Accepted);
    };
    QTest::mouseClick(buttonOf(window, Role::Mes), Qt::LeftButton);

    QCOMPARE(seen, QStringList{QStringLiteral("Corrigindo: dia 1 de 1… +Parar")});
    QStringList kinds;
    for (const auto& box : boxes->boxes) kinds << box.kind + " " + box.text;
    QCOMPARE(kinds, (QStringList{"dialog dlgMes", "dialog dlgCorrigirMes", "dialog dlgResultadoMes",
                                 "dialog dlgMes"}));
    QCOMPARE(result.size(), 1);
    QCOMPARE(result[0].mid(0, 4),
             (QStringList{kDemoSerial, "13/01/2017", "arredondamento", QStringLiteral("erro")}));
    QVERIFY2(result[0].last().startsWith(QStringLiteral("Interrompido a pedido")),
             qPrintable(result[0].last()));
    QCOMPARE(demoItems(db), before);
    QVERIFY(window.isVisible());
    QVERIFY(!stop->isVisible());
    QVERIFY(!line->isVisible());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

// What the Detalhes dialog shows as the operator reads it: the grid's cells and whether each row
// is highlighted, each title with its hint, whether the reason is in sight as it opens, the CCF
// column once sorted by it, and the lines "Copiar" puts on the clipboard. The dialog's screenshot
// goes to the build folder.
struct DetailsShown {
    QList<QStringList> rows;
    QList<bool> highlighted;
    QStringList hints, ccfAscending, clipboardLines;
    bool reasonInSight = false;
};

static void readDetails(QDialog& dialog, DetailsShown& shown) {
    auto* grid = dialog.findChild<QTableWidget*>("tblDetalhes");
    if (!grid)
        return;
    shown.rows = gridTexts(*grid);
    for (int c = 0; c < grid->columnCount(); ++c)
        shown.hints << grid->horizontalHeaderItem(c)->text() + "=" +
                           grid->horizontalHeaderItem(c)->toolTip();
    for (int r = 0; r < grid->rowCount(); ++r)
        shown.highlighted << (grid->item(r, 0)->background().color() ==
                              conferez::highlightColour());
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog))
        return;
    QDir().mkpath(QStringLiteral(CONFEREZ_BUILD_DIR));
    dialog.grab().save(QStringLiteral(CONFEREZ_BUILD_DIR "/conferez-detalhes.png"));
    const int reason = columnTitled(*grid, QStringLiteral("Motivo"));
    shown.reasonInSight = grid->columnViewportPosition(reason) >= 0 &&
                          grid->columnViewportPosition(reason) + grid->columnWidth(reason) <=
                              grid->viewport()->width();
    const int ccf = columnTitled(*grid, QStringLiteral("CCF"));
    grid->sortItems(ccf, Qt::AscendingOrder);
    for (int r = 0; r < grid->rowCount(); ++r) shown.ccfAscending << grid->item(r, ccf)->text();
    dialog.findChild<QPushButton*>("btnCopiar")->click();
    shown.clipboardLines = QGuiApplication::clipboard()->text().split(QStringLiteral("\r\n"));
}

// The demo's day: the coupons in CCF order, the items that can explain its differences, the
// document no total counts; the grid sorts numbers by value and copies for a spreadsheet.
void WindowTest::detalhesShowsTheBreakdownOfTheVerifiedDay() {
    QVERIFY2(!qEnvironmentVariableIsEmpty("CONFEREZ_TEST_SOCKET"), kTestServerMissing);
    DemoWindow demo(boxes.get());
    QVERIFY(!demo.demo.name().isEmpty());
    MainWindow& window = demo.window;
    window.show();
    auto* detalhes = buttonOf(window, Role::Detalhes);
    QVERIFY(!detalhes->isEnabled());
    QTest::mouseClick(buttonOf(window, Role::Filtrar), Qt::LeftButton);
    QVERIFY(detalhes->isEnabled());

    DetailsShown shown;
    boxes->onDialog = [&](QDialog& dialog) {
        readDetails(dialog, shown);
        return int(QDialog::Rejected);
    };
    QTest::mouseClick(detalhes, Qt::LeftButton);
    QCOMPARE(boxes->boxes.size(), 1);
    QCOMPARE(boxes->boxes[0].kind, QStringLiteral("dialog"));
    QCOMPARE(boxes->boxes[0].title,
             QStringLiteral(
                 "Detalhes: impressora BE091210100011223344, 13/01/2017, IAT arredondamento"));

    QCOMPARE(shown.rows.size(), qsizetype(std::size(conferez::test::kDemoDayDetails)));
    const QStringList titles = shown.clipboardLines.value(0).split(';');
    const int reason = titles.indexOf(QStringLiteral("Motivo"));
    const int gross = titles.indexOf(QStringLiteral("VB arr."));
    const int grossTruncated = titles.indexOf(QStringLiteral("VB trunc."));
    const int ccf = titles.indexOf(QStringLiteral("CCF"));
    const int coo = titles.indexOf(QStringLiteral("COO"));
    QCOMPARE(reason, 1);  // next to the kind
    QVERIFY(shown.reasonInSight);
    QVERIFY(gross > 0 && grossTruncated > 0 && ccf > 0 && coo > 0);
    // Each title's tooltip keeps the database's column.
    for (const char* hint :
         {"CCF=movimentacao.CCF", "COO=movimentacao.numNF", "Quantidade=itens.qtde",
          "Valor unitário=itens.valUn", "Desconto=itens.valDesconto", "Acréscimo=itens.valAcrecimo",
          "Cancelado=itens.cancelado"})
        QVERIFY2(shown.hints.contains(QString::fromUtf8(hint)), hint);
    for (qsizetype r = 0; r < shown.rows.size(); ++r) {
        const conferez::test::DemoDetailsRow& e = conferez::test::kDemoDayDetails[r];
        const QStringList& cells = shown.rows[r];
        const QString where = QStringLiteral("row %1: ").arg(r) + cells.join('|');
        QVERIFY2(cells[0] == QString::fromUtf8(e.kind) && cells[ccf] == e.ccf &&
                     cells[coo] == e.coo && cells[reason] == QString::fromUtf8(e.reason),
                 qPrintable(where));
        // Amounts are padded to the column's decimals with figure spaces, so they line up.
        QVERIFY2(cells[gross].trimmed().remove(QChar(0x2007)) == e.grossRounded &&
                     cells[grossTruncated].trimmed().remove(QChar(0x2007)) == e.grossTruncated,
                 qPrintable(where));
        QVERIFY2(shown.highlighted[r] == e.highlight, qPrintable(where));
    }
    // By value, not as text: the document's null CCF (an empty cell) first, then 800 ... 809.
    QCOMPARE(shown.ccfAscending.first(), QString());
    QVERIFY(
        std::is_sorted(shown.ccfAscending.begin(), shown.ccfAscending.end(),
                       [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); }));
    // The clipboard: the titles and one line per row, as the grid was filled.
    QCOMPARE(shown.clipboardLines.size(), shown.rows.size() + 2);  // the last line ends too
    const QStringList firstLine = shown.clipboardLines[1].split(';');
    QCOMPARE((QStringList{firstLine[0], firstLine[ccf], firstLine[coo], firstLine[gross]}),
             (QStringList{"Cupom", "800", "1501", "19,00"}));
    QVERIFY(QFile::exists(QStringLiteral(CONFEREZ_BUILD_DIR "/conferez-detalhes.png")));
}

void WindowTest::desfazerPutsTheRowsBackAfterCorrigir() {
    QVERIFY2(!qEnvironmentVariableIsEmpty("CONFEREZ_TEST_SOCKET"), kTestServerMissing);
    DemoWindow demo(boxes.get());
    const QString& db = demo.demo.name();
    QVERIFY(!db.isEmpty());
    MainWindow& window = demo.window;
    QTemporaryDir folder;
    window.setJournalFile(folder.filePath("journal.sqlite3").toStdString());
    window.show();
    auto* desfazer = buttonOf(window, Role::Desfazer);
    const QString before = demoItems(db);
    QVERIFY(!before.isEmpty());
    QTest::mouseClick(buttonOf(window, Role::Filtrar), Qt::LeftButton);
    QVERIFY(!desfazer->isEnabled());  // nothing journaled yet
    QTest::mouseClick(buttonOf(window, Role::Corrigir), Qt::LeftButton);
    QVERIFY2(boxes->boxes.isEmpty(), qPrintable(boxes->boxes.value(0).text));
    const QString corrected = demoItems(db);
    QVERIFY(corrected != before);
    QVERIFY(desfazer->isEnabled());

    // Declined: nothing is written.
    QList<QList<QStringList>> runs, previews;
    QList<QStringList> titles;
    QStringList storeHints;
    bool dayButton = false;  // a run of no batch has no day to choose
    int answer = QDialog::Rejected;
    boxes->onDialog = [&](QDialog& dialog) {
        auto* runGrid = dialog.findChild<QTableWidget*>("tblExecucoes");
        auto* undoGrid = dialog.findChild<QTableWidget*>("tblDesfazer");
        dayButton = dayButton || dialog.findChild<QPushButton*>("btnDesfazerDia");
        runs << gridTexts(*runGrid);
        previews << gridTexts(*undoGrid);
        QStringList shownTitles;
        for (int c = 0; c < runGrid->columnCount(); ++c)
            shownTitles << runGrid->horizontalHeaderItem(c)->text();
        titles << shownTitles;
        storeHints = QStringList{undoGrid->item(0, 2)->toolTip(), undoGrid->item(0, 3)->toolTip()};
        return answer;
    };
    QTest::mouseClick(desfazer, Qt::LeftButton);
    QCOMPARE(demoItems(db), corrected);
    QVERIFY(desfazer->isEnabled());

    answer = QDialog::Accepted;
    QTest::mouseClick(desfazer, Qt::LeftButton);
    QCOMPARE(demoItems(db), before);
    QVERIFY(!desfazer->isEnabled());
    QStringList kinds;
    for (const auto& box : boxes->boxes) kinds << box.kind;
    QCOMPARE(kinds, (QStringList{"dialog", "dialog"}));
    QVERIFY(!dayButton);
    // The one correction run, marked as the one to undo; one store put back: the unit price the
    // correction raised by 0,03.
    QCOMPARE(runs.size(), 2);
    QCOMPARE(runs[1].size(), 1);
    QCOMPARE(runs[1][0], (QStringList{"1", kDemoSerial, "13/01/2017", runs[1][0][3], "correção",
                                      runs[1][0][5], "arredondamento", "a desfazer"}));
    QCOMPARE(titles[0].value(3), QStringLiteral("Quando"));
    QCOMPARE(previews[1].size(), 1);
    // The row as the operator finds it on the coupon and the column in the operator's words, the
    // database's names in their hints.
    const QStringList& store = previews[1][0];
    QCOMPARE(store.mid(0, 4),
             (QStringList{kDemoSerial, "13/01/2017", "Item 13 (COO 1502)", "Valor unitário"}));
    QCOMPARE(storeHints, (QStringList{"idItem=13", "itens.valUn"}));
    QCOMPARE(QLocale(QLocale::Portuguese).toDouble(store[4]) -
                 QLocale(QLocale::Portuguese).toDouble(store[5]),
             0.03);
    QCOMPARE(store[6], QStringLiteral("será restaurado"));
    // The closing verification's figures are the day's as before the correction.
    QCOMPARE(amounts(window, kDifferences), (QStringList{"0,03", "0,03", "0", "0", "0"}));
}

// The texts and colours of the five pairs, one line each, as the Windows window's test writes
// them: "<object name>\t<text>\t<colour #rrggbb or ->\t<hint>".
static QStringList snapshot(MainWindow& window) {
    QStringList lines;
    for (const conferez::form::Control& c : conferez::form::kControls) {
        if (c.pair < 0)
            continue;
        auto* widget = window.findChild<QWidget*>(QString::fromLatin1(c.objectName));
        const auto* label = qobject_cast<QLabel*>(widget);
        const QString text = label ? label->text() : qobject_cast<QLineEdit*>(widget)->text();
        const QString colour = c.role == conferez::form::Role::SalesTotal
                                   ? widget->palette().color(QPalette::Text).name()
                                   : QStringLiteral("-");
        lines << QStringList{QString::fromLatin1(c.objectName), text, colour, widget->toolTip()}
                     .join('\t');
    }
    return lines;
}

// The demo day in both windows: ticked "Cupons Faltando", Filtrar, then Corrigir. The Windows
// window runs under Wine in its own test program (the Windows build's), on a database of its own,
// and writes what it shows; both must show the same texts, colours, hints and boxes.
// The demo's 13th with no item keeping its increase: after "Corrigir" the one message says which
// total stays different and why.
void WindowTest::corrigirSaysWhatNoRowCouldTake() {
    QVERIFY2(!qEnvironmentVariableIsEmpty("CONFEREZ_TEST_SOCKET"), kTestServerMissing);
    DemoWindow demo(boxes.get());
    QVERIFY(!demo.demo.name().isEmpty());
    QVERIFY(runClient({demo.demo.name(), "-e", "UPDATE itens SET valAcrecimo = 0"}));
    QTemporaryDir folder;
    demo.window.setJournalFile(folder.filePath("journal.sqlite3").toStdString());
    demo.window.show();
    QTest::mouseClick(buttonOf(demo.window, Role::Filtrar), Qt::LeftButton);
    QTest::mouseClick(buttonOf(demo.window, Role::Corrigir), Qt::LeftButton);
    QCOMPARE(boxes->boxes.size(), 1);
    QCOMPARE(boxes->boxes[0].kind, QStringLiteral("information"));
    QVERIFY2(boxes->boxes[0].text.contains(QStringLiteral(
                 "Acréscimos: 1,20 (nenhum item vendido com acréscimo maior que zero")),
             qPrintable(boxes->boxes[0].text));
}

void WindowTest::bothWindowsShowTheSameDemoDay() {
    QVERIFY2(!qEnvironmentVariableIsEmpty("CONFEREZ_TEST_SOCKET"), kTestServerMissing);
    DemoWindow demo(boxes.get());
    QVERIFY(!demo.demo.name().isEmpty());
    MainWindow& window = demo.window;
    QTemporaryDir folder;
    window.setJournalFile(folder.filePath("journal.sqlite3").toStdString());
    controlOf<QCheckBox>(window, Role::MissingCoupons)->setChecked(true);
    window.show();
    QStringList qt{"after Filtrar"};
    QTest::mouseClick(buttonOf(window, Role::Filtrar), Qt::LeftButton);
    qt << snapshot(window) << "after Corrigir";
    // Beside the Windows window's screenshot of the same moment.
    QVERIFY(window.grab().save(QStringLiteral(CONFEREZ_BUILD_DIR "/conferez-window-demo.png")));
    QTest::mouseClick(buttonOf(window, Role::Corrigir), Qt::LeftButton);
    qt << snapshot(window) << "boxes";
    for (const auto& box : boxes->boxes) qt << box.kind + '\t' + box.text;

    const QString windowsTests = qEnvironmentVariable("CONFEREZ_WINDOWS_WINDOW_TESTS");
    if (windowsTests.isEmpty())
        QSKIP("no Windows build to compare with (CONFEREZ_WINDOWS=0)");

    QProcess windows;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("CONFEREZ_WINDOW_SNAPSHOT", folder.filePath("windows.txt"));
    windows.setProcessEnvironment(environment);
    windows.setProcessChannelMode(QProcess::ForwardedChannels);
    const QString wine = qEnvironmentVariable("CONFEREZ_WINE", "/usr/lib/wine/wine64");
    windows.start(wine,
                  {windowsTests, "--gtest_filter=NativeWindowTest.demoDaySnapshotAndScreenshot"});
    QVERIFY(windows.waitForFinished(300000));
    QCOMPARE(windows.exitCode(), 0);
    QFile written(folder.filePath("windows.txt"));
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QStringList shown = QString::fromUtf8(written.readAll()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(shown, qt);
}

QTEST_MAIN(WindowTest)
#include "WindowTest.moc"
