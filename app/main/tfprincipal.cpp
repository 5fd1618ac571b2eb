#include "tfprincipal.h"
#include "ui_tfprincipal.h"

#include "campuspage.h"
#include "certificatedataset.h"
#include "dataset.h"
#include "importpage.h"
#include "institutionpage.h"
#include "maskedboxes.h"
#include "observationspage.h"
#include "printpage.h"
#include "prompter.h"
#include "searchpage.h"
#include "studentpage.h"
#include "tfexport.h"
#include "tform_mudarunidade.h"
#include "version.h"
#include "waitcursor.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>

namespace vellacor {

namespace {

const QString noCampusYet = QStringLiteral("Unidade:");

} // namespace

TFPrincipal::TFPrincipal(const Settings &settings, QWidget *parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::TFPrincipal>()), m_settings(settings)
{
    ui->setupUi(this);
    m_pickCampus = &pickCampus;

    // Campus 0 until the login's campus is opened at the first activation.
    m_desk = std::make_unique<Desk>(settings.database, QStringLiteral("TFPrincipal"));
    createPages();
    typeMaskedBoxesFromFirstPlace(this);

    // Status bar: the campus, the version, the database.
    m_statusCampus = new QLabel(noCampusYet);
    m_statusCampus->setFixedWidth(300);
    auto *version = new QLabel(QStringLiteral("Versão: " VELLACOR_VERSION));
    version->setFixedWidth(120);
    auto *database = new QLabel(QStringLiteral("Banco de Dados"));
    database->setMinimumWidth(50);
    for (QLabel *panel : {m_statusCampus, version, database}) {
        panel->setTextFormat(Qt::PlainText);  // the campus's acronym as stored
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        statusBar()->addWidget(panel);
    }

    // "&Mudar Campus" over the free end of the tab row, where the seven tabs end.
    m_campusButton = new QPushButton(QStringLiteral("&Mudar Campus"), ui->centralwidget);
    m_campusButton->setObjectName("BitBtnMudarCampus");
    m_campusButton->setGeometry(648, 1, 99, 19);
    m_campusButton->raise();
    connect(m_campusButton, &QPushButton::clicked, this, &TFPrincipal::BitBtnMudarCampusClick);

    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    FormCreate();
    connect(ui->PageControl1, &QTabWidget::currentChanged, this, &TFPrincipal::PageControl1Change);
}

TFPrincipal::~TFPrincipal()
{
    // Pages and datasets go before the connection they use.
    delete ui->PageControl1;
    m_desk.reset();
}

void TFPrincipal::addPage(QWidget *tab, QWidget *page)
{
    tab->layout()->addWidget(page);
}

void TFPrincipal::createPages()
{
    m_importPage = new ImportPage(*m_desk);
    addPage(ui->tsImportar, m_importPage);
    connect(m_importPage, &ImportPage::quitRequested, this, &TFPrincipal::SpeedButton15Click);
    // While an import runs the other pages wait: it uses the certificate dataset.
    connect(m_importPage, &ImportPage::importStarted, this, [this] { ui->centralwidget->setEnabled(false); });
    connect(m_importPage, &ImportPage::importFinished, this, [this] {
        ui->centralwidget->setEnabled(true);
        if (m_closeAfterImport)
            QTimer::singleShot(0, this, &QWidget::close);  // once the run has unwound
    });

    m_studentPage = new StudentPage(*m_desk);
    addPage(ui->tsDadosAlunos, m_studentPage);
    connect(m_studentPage, &StudentPage::quitRequested, this, &TFPrincipal::SpeedButton15Click);

    m_institutionPage = new InstitutionPage(*m_desk);
    addPage(ui->tsDadosCertificado, m_institutionPage);
    connect(m_institutionPage, &InstitutionPage::quitRequested, this, &TFPrincipal::SpeedButton15Click);

    m_campusPage = new CampusPage(*m_desk);
    addPage(ui->tsDadosUnidade, m_campusPage);
    connect(m_campusPage, &CampusPage::quitRequested, this, &TFPrincipal::SpeedButton15Click);

    m_observationsPage = new ObservationsPage(*m_desk);
    addPage(ui->tsDadosObservacao, m_observationsPage);
    connect(m_observationsPage, &ObservationsPage::quitRequested, this, &TFPrincipal::SpeedButton15Click);

    m_printPage = new PrintPage(*m_desk, m_settings);
    addPage(ui->tsImprimir, m_printPage);
    connect(m_printPage, &PrintPage::quitRequested, this, &TFPrincipal::SpeedButton15Click);

    m_searchPage = new SearchPage(*m_desk);
    addPage(ui->tsRelatorio, m_searchPage);
    // Created once and kept for the run, so its choices carry over between openings.
    m_export = new TfExport(this);
    connect(m_searchPage, &SearchPage::exportRequested, this, [this](Dataset *result) {
        m_export->setSuggestedName(m_searchPage->listingFileName());
        m_export->setListingTitle(m_searchPage->listingTitle());
        m_export->exportDataset(result);
    });
}

void TFPrincipal::setLoginValues(int campusCode, const QString &profile, qint64 user)
{
    m_desk->setUser(user);
    m_desk->setCampusCode(campusCode);
    m_desk->setProfile(profile);
}

void TFPrincipal::FormCreate()
{
    m_searchPage->openCampusList();
    // "Dados do Aluno" first; the tab-change handler is connected afterwards.
    ui->PageControl1->setCurrentWidget(ui->tsDadosAlunos);
}

void TFPrincipal::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Every other window of the desk is modal: closing one gives the focus back
    // without a new activation, so the activation runs at the first showing.
    if (!m_activated) {
        m_activated = true;
        runGuarded([this] { FormActivate(); });
    }
}

void TFPrincipal::FormActivate()
{
    WaitCursor wait;
    if (m_statusCampus->text() == noCampusYet)
        AbrirUnidade();
    m_desk->reopenInstitutionRecord();
    if (m_desk->certificates()->baseStatement().isEmpty())
        m_desk->certificates()->takeBaseStatement();
    if (!m_desk->observations()->isOpen())
        m_desk->observations()->open();
    m_observationsPage->setEditingAllowed(m_desk->isAdministrator());
    m_campusButton->setVisible(m_desk->isAdministrator());
}

void TFPrincipal::AbrirUnidade()
{
    m_desk->reopenCampusRecord();
    m_statusCampus->setText(m_desk->campus()->isEmpty() ? QString() : m_desk->campus()->value("SIGLA").toString());
}

void TFPrincipal::PageControl1Change(int index)
{
    runGuarded([this, index] {
        if (ui->PageControl1->widget(index) == ui->tsRelatorio) {
            WaitCursor wait;
            m_searchPage->openYearList();
        }
        m_searchPage->selectAllYears();
    });
}

void TFPrincipal::BitBtnMudarCampusClick()
{
    if (!m_desk->isAdministrator()) {
        prompter().notice(QStringLiteral("NÃO AUTORIZADA A MUDANÇA DE CAMPUS"));
        return;
    }
    runGuarded([this] {
        m_desk->setCampusCode(m_pickCampus(m_settings.database, m_desk->campusCode(), this));
        WaitCursor wait;
        AbrirUnidade();
    });
}

void TFPrincipal::SpeedButton15Click()
{
    close();
}

QString TFPrincipal::stopImportQuestion()
{
    return QStringLiteral("Uma importação está em andamento. Deseja interrompê-la e fechar o sistema?");
}

void TFPrincipal::closeEvent(QCloseEvent *event)
{
    if (m_importPage->isImporting()) {
        // The run stops between two lines, keeps and shows what it saved, and
        // the window closes when it has ended.
        event->ignore();
        if (!m_closeAfterImport && prompter().confirm(stopImportQuestion())) {
            m_closeAfterImport = true;
            m_importPage->stopImport();
        }
        return;
    }
    FormClose();
    QMainWindow::closeEvent(event);
}

void TFPrincipal::FormClose()
{
    if (m_closed)
        return;
    m_closed = true;
    // Nothing pending is saved and nothing is asked.
    for (Dataset *ds : {m_desk->campus(), m_desk->institution(), &m_desk->certificates()->dataset(), m_desk->observations()})
        if (ds->isEditing())
            ds->cancel();
    m_desk->observations()->close();
    m_desk->campus()->close();
    m_searchPage->closeLists();
    QCoreApplication::quit();
}

QString TFPrincipal::statusCampusText() const
{
    return m_statusCampus->text();
}

void TFPrincipal::runGuarded(const std::function<void()> &action)
{
    try {
        action();
    } catch (const DbError &e) {
        prompter().error(e.message());
    }
}

} // namespace vellacor
