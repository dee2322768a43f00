// The program's own help window.
#include "HelpWindow.h"

#include <QTextBrowser>
#include <QVBoxLayout>

namespace tunelarke
{

// Shows one help page in a dialog that frees itself on close, so it must be made with new; the
// browser fills the window and follows links in place.
HelpWindow::HelpWindow(const QUrl& page, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Tunelarke help"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(720, 600);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_browser = new QTextBrowser(this);
    m_browser->setOpenLinks(true);
    // A link to an outside address is not handed to the desktop's web browser.
    m_browser->setOpenExternalLinks(false);
    m_browser->setSource(page);
    layout->addWidget(m_browser);
}

}  // namespace tunelarke
