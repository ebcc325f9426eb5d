#pragma once
// The exception family of the HTTP client and its socket transport. Every class carries the
// text the user sees; EIdSocketError adds the Windows Sockets code, EIdHTTPProtocolException the
// HTTP status and the error body.
#include <cstdint>
#include <string>

#include "base/Exception.h"

TAV_DECLARE_EXCEPTION(EIdException, Exception);

// Connection-level failures.
TAV_DECLARE_EXCEPTION(EIdAlreadyConnected, EIdException);          // "Already connected."
TAV_DECLARE_EXCEPTION(EIdHostRequired, EIdException);              // no text
TAV_DECLARE_EXCEPTION(EIdPortRequired, EIdException);              // no text
TAV_DECLARE_EXCEPTION(EIdCouldNotBindSocket, EIdException);        // "Could not bind socket. ..."
TAV_DECLARE_EXCEPTION(EIdConnectTimeout, EIdException);            // "Connect timed out."
TAV_DECLARE_EXCEPTION(EIdIPv6Unavailable, EIdException);           // "IPv6 unavailable"
TAV_DECLARE_EXCEPTION(EIdNotConnected, EIdException);              // "Not Connected"
TAV_DECLARE_EXCEPTION(EIdClosedSocket, EIdException);              // "Disconnected."
TAV_DECLARE_EXCEPTION(EIdConnClosedGracefully, EIdException);      // "Connection Closed Gracefully."
TAV_DECLARE_EXCEPTION(EIdReadTimeout, EIdException);               // "Read timed out."
TAV_DECLARE_EXCEPTION(EIdReadLnMaxLineLengthExceeded, EIdException);  // "Max line length exceeded."
TAV_DECLARE_EXCEPTION(EIdIOHandlerStreamDataTooLarge, EIdException);  // "Data is too large for stream"
TAV_DECLARE_EXCEPTION(EIdIOHandlerPropInvalid, EIdException);      // "IOHandler value is not valid"
TAV_DECLARE_EXCEPTION(EIdUnknownProtocol, EIdException);           // "Unknown Protocol"
TAV_DECLARE_EXCEPTION(EIdTooManyHeaderLines, EIdException);        // header block over MaxHeaderLines
TAV_DECLARE_EXCEPTION(EIdTooManyInterimResponses, EIdException);   // more "100 Continue" heads than MaxInterimResponses
// A response whose framing cannot be trusted: an invalid or contradicting Content-Length, a
// chunk size line that is not plain hexadecimal, chunk data not followed by its line end.
TAV_DECLARE_EXCEPTION(EIdHTTPMalformedResponse, EIdException);

// A failed socket call: "Socket Error # %d\r\n%s" with the Windows Sockets code.
class EIdSocketError : public EIdException {
public:
    EIdSocketError(std::string message, int lastError) : EIdException(std::move(message)), LastError(lastError) {}
    const char* ClassName() const noexcept override { return "EIdSocketError"; }
    int LastError;
};

// Code 10038: the handle is not a socket.
class EIdNotASocket : public EIdSocketError {
public:
    using EIdSocketError::EIdSocketError;
    const char* ClassName() const noexcept override { return "EIdNotASocket"; }
};

TAV_DECLARE_EXCEPTION(EIdReplyRFCError, EIdException);

// A final HTTP status outside 2xx. Message() is the status line as received, ErrorCode the status
// code (-1 when the line carries no number), ErrorMessage the error body decoded as text.
class EIdHTTPProtocolException : public EIdReplyRFCError {
public:
    EIdHTTPProtocolException(int errorCode, std::string message, std::string errorMessage)
        : EIdReplyRFCError(std::move(message)), ErrorCode(errorCode), ErrorMessage(std::move(errorMessage)) {}
    const char* ClassName() const noexcept override { return "EIdHTTPProtocolException"; }
    int ErrorCode;
    std::string ErrorMessage;
};
