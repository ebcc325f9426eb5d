/*
 * Makes a folder that only the current user can reach. A new folder is created with a protected
 * one-entry access list built from the token's user SID. An existing one is opened without
 * following reparse points and is accepted only if it is a real directory owned by that user or
 * the token's default owner; its access list is then replaced by the same one. The result is
 * Created, Existing, Refused (foreign, linked or not a folder) or Failed.
 */
#include "TempFolder.h"

#include <windows.h>
// After windows.h:
#include <aclapi.h>

#include <memory>
#include <vector>

#include "Wide.h"

namespace {

// The SID the token names for the given class (TokenUser or TokenOwner), copied out.
std::vector<BYTE> TokenSid(TOKEN_INFORMATION_CLASS which)
{
    HANDLE token = nullptr;
    // An empty vector means the token or its information could not be read.
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    DWORD size = 0;
    ::GetTokenInformation(token, which, nullptr, 0, &size);
    std::vector<BYTE> info(size);
    std::vector<BYTE> sid;
    if (size > 0 && ::GetTokenInformation(token, which, info.data(), size, &size)) {
        PSID p = which == TokenUser ? reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid
                                    : reinterpret_cast<TOKEN_OWNER*>(info.data())->Owner;
        // Copied so the SID outlives info and the token.
        if (::IsValidSid(p)) sid.assign(static_cast<BYTE*>(p), static_cast<BYTE*>(p) + ::GetLengthSid(p));
    }
    ::CloseHandle(token);
    return sid;
}

// An access list with one entry: full control for `sid`, passed on to files and folders below.
std::vector<BYTE> OwnerOnlyAcl(const std::vector<BYTE>& sid)
{
    if (sid.empty()) return {};
    PSID p = const_cast<BYTE*>(sid.data());
    // ACCESS_ALLOWED_ACE ends with a DWORD where the SID begins, so that DWORD is taken off and
    // the SID's real length added.
    const DWORD size = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + ::GetLengthSid(p);
    std::vector<BYTE> acl(size);
    auto* a = reinterpret_cast<ACL*>(acl.data());
    if (!::InitializeAcl(a, size, ACL_REVISION)) return {};
    if (!::AddAccessAllowedAceEx(a, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, FILE_ALL_ACCESS, p)) return {};
    return acl;
}

bool SameSid(PSID a, const std::vector<BYTE>& b)
{
    // False for a null owner or an empty SID, so an unreadable token never matches.
    return a != nullptr && !b.empty() && ::EqualSid(a, const_cast<BYTE*>(b.data()));
}

}  // namespace

TPrivateFolderResult CreatePrivateFolder(const std::string& pathArg)
{
    std::string path = pathArg;
    while (path.size() > 1 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    if (path.empty()) return TPrivateFolderResult::Failed;
    const std::wstring wpath = Widen(path);
    const std::vector<BYTE> user = TokenSid(TokenUser);
    std::vector<BYTE> acl = OwnerOnlyAcl(user);
    // No user SID means no access list, and nothing is created.
    if (acl.empty()) return TPrivateFolderResult::Failed;

    SECURITY_DESCRIPTOR sd{};
    ::InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
    ::SetSecurityDescriptorDacl(&sd, TRUE, reinterpret_cast<ACL*>(acl.data()), FALSE);
    ::SetSecurityDescriptorControl(&sd, SE_DACL_PROTECTED, SE_DACL_PROTECTED);  // nothing inherited from the parent
    // Handle not inheritable; the descriptor applies only if the directory is newly created.
    SECURITY_ATTRIBUTES sa{sizeof sa, &sd, FALSE};
    if (::CreateDirectoryW(wpath.c_str(), &sa)) return TPrivateFolderResult::Created;
    const DWORD error = ::GetLastError();
    // Any other error, such as a missing parent, ends here; only a name already taken goes on to
    // the checks.
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) return TPrivateFolderResult::Failed;

    // Open what stands there without following a reparse point (a junction or symbolic link),
    // then judge what was opened: no window between the check and the use.
    HANDLE h = ::CreateFileW(wpath.c_str(), READ_CONTROL | WRITE_DAC | FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    // Being denied the open counts as a folder that is not ours.
    if (h == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_ACCESS_DENIED ? TPrivateFolderResult::Refused : TPrivateFolderResult::Failed;
    TPrivateFolderResult result = TPrivateFolderResult::Existing;
    BY_HANDLE_FILE_INFORMATION info{};
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR ownerSd = nullptr;
    if (!::GetFileInformationByHandle(h, &info)) {
        result = TPrivateFolderResult::Failed;
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        result = TPrivateFolderResult::Refused;
    } else if (::GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &ownerSd) != ERROR_SUCCESS) {
        result = TPrivateFolderResult::Failed;
    } else if (!SameSid(owner, user) && !SameSid(owner, TokenSid(TokenOwner))) {
        // The token's default owner covers an elevated administrator, whose new objects belong
        // to the Administrators group.
        result = TPrivateFolderResult::Refused;
    } else if (::SetSecurityInfo(h, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                 nullptr, reinterpret_cast<ACL*>(acl.data()), nullptr) != ERROR_SUCCESS) {
        result = TPrivateFolderResult::Failed;
    }
    // owner points into ownerSd, so this is freed only after the comparison.
    if (ownerSd != nullptr) ::LocalFree(ownerSd);
    ::CloseHandle(h);
    return result;
}
