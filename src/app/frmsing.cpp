#include "frmsing.h"

#include "ControlGeometry.h"
#include "platform/AppPaths.h"
#include "platform/AudioEngine.h"
#include "widgets/NCTWavPlayer.h"
#include "widgets/StatusLine.h"

#include <QFrame>
#include <QLinearGradient>
#include <QPainter>

namespace tunelarke {

frmsing::frmsing(AudioEngine& engine, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_engine(engine),
      m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("frmsing"));
    setWindowTitle(caption(engine.isReal()));
    setFixedSize(kWidth, kHeight);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(9.75);
    font.setBold(true);
    setFont(font);

    m_transport.takePath = AppPaths::takeFile();

    m_picture1 = place(new QFrame(this), QStringLiteral("Picture1"));
    m_picture1->setAutoFillBackground(true);
    QPalette lyricPalette = m_picture1->palette();
    lyricPalette.setColor(QPalette::Window, Qt::black);
    m_picture1->setPalette(lyricPalette);

    m_nct1 = place(new NCTWavPlayer(engine, m_recordingInput, this), QStringLiteral("NCT1"));
    m_nct1->setToolTip(QStringLiteral("Wave analize"));
    m_nct2 = new NCTWavPlayer(engine, m_recordingInput, this);
    m_nct2->setObjectName(QStringLiteral("NCT2"));
    m_nct2->hide();

    m_status = place(new StatusLine(this), QStringLiteral("status"));
    m_status->setText(QStringLiteral("          Karaoke Sound Recorder\r\n"));
    m_status->setBackground(this);
}

frmsing::~frmsing() = default;

template <typename Control>
Control* frmsing::place(Control* control, const QString& name)
{
    control->setObjectName(name);
    control->setGeometry(controlRect(name));
    return control;
}

void frmsing::DirectXEvent8_DXCallback(int eventId)
{
    const auto it = m_eventHandlers.find(eventId);
    if (it != m_eventHandlers.end() && it->second)
        it->second();
}

void frmsing::setEventHandler(int eventId, std::function<void()> handler)
{
    if (handler)
        m_eventHandlers[eventId] = std::move(handler);
    else
        m_eventHandlers.erase(eventId);
}

int frmsing::createEvent(std::function<void()> handler)
{
    auto id = std::make_shared<int>(0);
    *id = m_engine.createEvent([this, id] { DirectXEvent8_DXCallback(*id); });
    if (*id)
        setEventHandler(*id, std::move(handler));
    return *id;
}

void frmsing::destroyEvent(int eventId)
{
    m_engine.destroyEvent(eventId);
    setEventHandler(eventId, {});
}

QString frmsing::caption(bool soundServer)
{
    const QString title = QStringLiteral("Tunelarke " TUNELARKE_VERSION);
    if (soundServer)
        return title;
    return title + QStringLiteral(" — no sound server answered: playing silently");
}

void frmsing::paintEvent(QPaintEvent*)
{
    // The window's own background: a deep stage-blue gradient that the controls sit on.
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0.0, QColor(18, 24, 48));
    g.setColorAt(1.0, QColor(6, 8, 18));
    p.fillRect(rect(), g);
}

}  // namespace tunelarke
