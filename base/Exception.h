#pragma once
// Root of every exception the product raises. Carries the message text that reaches the user;
// subclasses add codes. ClassName() gives the class's own name, which the command-line drivers print.
#include <exception>
#include <string>

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : FMessage(std::move(message)) {}
    const std::string& Message() const noexcept { return FMessage; }
    void SetMessage(std::string message) { FMessage = std::move(message); }
    const char* what() const noexcept override { return FMessage.c_str(); }
    virtual const char* ClassName() const noexcept { return "Exception"; }

private:
    std::string FMessage;
};

// The message of any exception: ours hand it over whole, others through what().
inline std::string ExceptionMessage(const std::exception& e) {
    const auto* ours = dynamic_cast<const Exception*>(&e);
    return ours != nullptr ? ours->Message() : std::string(e.what());
}

// Declares an exception class that only adds its own name to its base.
#define TAV_DECLARE_EXCEPTION(Name, Base)                                      \
    class Name : public Base {                                                 \
    public:                                                                    \
        using Base::Base;                                                      \
        const char* ClassName() const noexcept override { return #Name; }     \
    }
