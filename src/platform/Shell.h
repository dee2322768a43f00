// What the program asks of the desktop besides dialogs: opening addresses and documents,
// starting programs, the work area, and the text of an error number.
#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

#include <vector>

namespace tunelarke
{

// The desktop's services. UI thread only.
class Shell
{
  public:
    virtual ~Shell() = default;

    // Opens a web address with the desktop's browser. Only http and https addresses are opened;
    // anything else answers false without doing anything.
    virtual bool openAddress(const QString& address) = 0;
    // Opens a local document with the desktop's program for its kind.
    virtual bool openDocument(const QString& path) = 0;
    // Opens a local web page at one of its sections (an anchor name).
    virtual bool openDocumentAt(const QString& path, const QString& section) = 0;
    // Starts a program with its arguments, never through a shell. Answers whether it started.
    virtual bool startProgram(const QString& program, const QStringList& arguments) = 0;
    // The desktop's work area (the screen without its panels); empty when it cannot be read.
    virtual QRect workArea() const = 0;
    // The whole screen; empty when there is none.
    virtual QRect screenArea() const = 0;
};

// Whether an address is one the program may hand to a browser: http or https, with a host.
bool isWebAddress(const QString& address);

// The desktop's own services through Qt.
class QtShell final : public Shell
{
  public:
    bool openAddress(const QString& address) override;
    bool openDocument(const QString& path) override;
    bool openDocumentAt(const QString& path, const QString& section) override;
    bool startProgram(const QString& program, const QStringList& arguments) override;
    QRect workArea() const override;
    QRect screenArea() const override;
};

// A shell for tests: records what it was asked and answers as set.
class RecordingShell final : public Shell
{
  public:
    struct Call {
        enum Kind { Address, Document, Program } kind;
        QString target;
        QStringList arguments;  // a program's arguments; a document's section
    };

    bool openAddress(const QString& address) override;
    bool openDocument(const QString& path) override;
    bool openDocumentAt(const QString& path, const QString& section) override;
    bool startProgram(const QString& program, const QStringList& arguments) override;
    QRect workArea() const override { return m_workArea; }
    QRect screenArea() const override { return m_screen; }

    void setWorkArea(const QRect& area) { m_workArea = area; }
    void setScreenArea(const QRect& area) { m_screen = area; }
    // Whether programs start and documents open (when they exist).
    void setStarts(bool starts) { m_starts = starts; }
    const std::vector<Call>& calls() const { return m_calls; }

  private:
    std::vector<Call> m_calls;
    QRect m_workArea{0, 0, 1280, 760};
    QRect m_screen{0, 0, 1280, 800};
    bool m_starts = true;
};

// The system's text for an error number: the program's own sound error numbers and the sound
// results give their descriptions, errno values the C library's text in the C locale; any other
// number gives an empty text. At most 256 characters. Any thread.
QString systemErrorText(qint64 number);

}  // namespace tunelarke
