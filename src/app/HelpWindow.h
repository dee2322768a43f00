// The program's own help window, for a desktop that cannot open the help file itself.
#pragma once

#include <QDialog>
#include <QUrl>

class QTextBrowser;

namespace tunelarke
{

// "Tunelarke help": a help file shown read-only, its links followed inside the window. Deletes
// itself when closed. UI thread only.
class HelpWindow final : public QDialog
{
    Q_OBJECT
  public:
    explicit HelpWindow(const QUrl& page, QWidget* parent = nullptr);
    QTextBrowser& browser() { return *m_browser; }

  private:
    QTextBrowser* m_browser;
};

}  // namespace tunelarke
