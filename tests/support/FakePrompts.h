// A stand-in for the program's dialogs in the window tests: answers the
// questions from queues and records every one asked.
#pragma once

#include <deque>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/msgdlg.h>

#include "UserPrompts.h"

// Every override first records its question in asked, then takes the front of its own queue: texts
// for AskText, buttons for ShowMessage, files for AskFile. A test fills the queues in the order it
// expects the questions, runs the code under test and can then compare asked. An empty queue fails
// the test through ADD_FAILURE but still returns an answer, so the calling code runs on instead of
// waiting for a person.
class FakePrompts : public UserPrompts {
public:
    struct Question {
        std::string message;
        std::string caption;
        long style;
        bool operator==(const Question& o) const {
            return message == o.message && caption == o.caption && style == o.style;
        }
    };
    wxString AskText(const wxString& message, const wxString& caption) override {
        asked.push_back({std::string(message.utf8_str()), std::string(caption.utf8_str()), 0});
        if (texts.empty()) {
            ADD_FAILURE() << "unexpected text prompt " << caption;
            return wxString();
        }
        const wxString answer = wxString::FromUTF8(texts.front());
        texts.pop_front();
        return answer;
    }
    int ShowMessage(const wxString& message, const wxString& caption, long style) override {
        asked.push_back({std::string(message.utf8_str()), std::string(caption.utf8_str()), style});
        if (buttons.empty()) {
            ADD_FAILURE() << "unexpected message box " << caption;
            return wxCANCEL;
        }
        const int answer = buttons.front();
        buttons.pop_front();
        return answer;
    }
    wxString AskFile(const wxString& message, const wxString&, bool save,
                     const wxString&) override {
        // The caption slot holds the chooser's mode: with save true the record is {message,
        // "save", 0}.
        asked.push_back({std::string(message.utf8_str()), save ? "save" : "open", 0});
        if (files.empty()) {
            ADD_FAILURE() << "unexpected file chooser " << message;
            return wxString();
        }
        const wxString answer = wxString::FromUTF8(files.front());
        files.pop_front();
        return answer;
    }
    std::deque<std::string> texts;
    std::deque<int> buttons;
    std::deque<std::string> files;
    std::vector<Question> asked;
};

// GoogleTest finds this by argument-dependent lookup when it prints a Question, so it must stay in
// the namespace that holds FakePrompts.
inline void PrintTo(const FakePrompts::Question& q, std::ostream* os) {
    *os << "{" << q.caption << ": " << q.message << ", style " << q.style << "}";
}
