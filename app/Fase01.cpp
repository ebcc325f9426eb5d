// Phase 1: the installation check, the newest update in a manifest, and the company catalogue.
#include "app/Catalogue.h"
#include "app/Manifest.h"
#include "app/RunSteps.h"
#include "app/UpdateServers.h"
#include "app/uFrmUpdate.h"
#include "base/Stream.h"
#include "base/TextFile.h"
#include "host/CorvanExtra.h"
#include "platform/FileSystem.h"

void TfrmAutoUpdate::fase01() {
    btnAvanti->SetEnabled(false);
    LabelPercorso->SetCaption(InstallRoot);
    bool result = false;
    if (!ConfigFileExists()) {
        LabelPercorso->SetFontColor(clr::Red);
        LabelStatus->SetCaption(txt::InvalidPath);
    } else {
        ReadConfig();
        LabelPercorso->SetFontColor(clr::WindowText());
        result = CheckLocalManifest();
        LocalUpdate = result;
        if (!result) {
            result = CheckRemoteManifest(PrimaryUpdateURL());
            if (!result) result = CheckRemoteManifest(FallbackUpdateURL());
        }
        if (result) LoadCompanies();
    }
    iPathOK->SetVisible(result);
    iPathFAIL->SetVisible(!result);
    btnAvanti->SetEnabled(result);
}

bool TfrmAutoUpdate::CheckLocalManifest() {
    // A manifest that exists but cannot be read is not caught here: the error box shows it.
    TManifestVid found;
    if (!ReadLocalManifest(found)) return false;
    UpdateVID = found.VID;
    PackageSha256 = found.Sha256;
    PackageShaMalformed = found.Sha256Malformed;
    LabelStatus->SetCaption(txt::LocalUpdatePrefix + UpdateVID + ")");
    return true;
}

bool TfrmAutoUpdate::CheckRemoteManifest(const std::string& baseURL) {
    TManifestVid found;
    const bool result = FetchRemoteManifest(IdDownHTTP, baseURL, found);
    if (found.Found) {
        // The fingerprint belongs to the manifest that names the VID.
        UpdateVID = found.VID;
        PackageSha256 = found.Sha256;
        PackageShaMalformed = found.Sha256Malformed;
    }
    if (result) {
        LabelStatus->SetCaption("");
        UpdateURL = baseURL;
    } else {
        LabelStatus->SetCaption(txt::CannotCheck);
    }
    return result;
}

void TfrmAutoUpdate::MyLibsBeforeConnect(TMyConnection*) {
    SetLibraryLogin(MyLibs);
}

void TfrmAutoUpdate::LoadCompanies() {
    TabMem.Close();
    TabMem.Open();
    FCompanies.clear();
    FResults.clear();
    try {
        // Every loading reads the list again, over a connection made with the settings just
        // read: after another installation folder was chosen, its own server and password apply.
        qryDitte.Close();
        MyLibs.Close();
        MyLibs.Open();
        // A company that cannot be read is listed with its status and the rest go on; only a
        // failure of the list itself (no connection) leaves the catalogue empty, silently.
        FCompanies = ReadCatalogue({qryDitte, qryTriggersServer, qryTriggersClient, qryVersione});
    } catch (...) {
        FCompanies.clear();
    }
    for (const TCompanyEntry& c : FCompanies)
        AppendCompany(TabMem, TabMemFields(),
                      {c.Name, c.Database, c.Versione, c.VID, c.HasServerTrigger, c.HasClientTrigger});
    FResults.assign(FCompanies.size(), TCompanyResult{});
    if (TabMem.RecordCount() == 0) TabMem.Close();
}

// The icon of a company's outcome: the check mark (updated), the orange square with the count
// of failed statements, the red cross (not updated), the slate check (already up to date).
void TfrmAutoUpdate::DrawOutcomeIcon(TCanvas& Canvas, const TRect& Rect, const TCompanyResult& result) {
    switch (result.Outcome) {
        case TCompanyOutcome::Updated:
            Canvas.Draw(Rect.Left, Rect.Top, iOk->Picture());
            return;
        case TCompanyOutcome::UpToDate:
            Canvas.Draw(Rect.Left, Rect.Top, iSame->Picture());
            return;
        case TCompanyOutcome::UpdatedWithErrors: {
            Canvas.Draw(Rect.Left, Rect.Top, iErrors->Picture());
            Canvas.SetFontBold(true);
            Canvas.SetFontSize(result.FailedStatements > 9 ? 6 : 8);  // 8 or 11 pixels
            Canvas.SetFontColor(clr::White);
            const std::string count = result.FailedStatements > 99 ? std::string("!") : std::to_string(result.FailedStatements);
            Canvas.TextCentered(Bounds(Rect.Left, Rect.Top, 16, 16), count);
            return;
        }
        case TCompanyOutcome::NotUpdated:
        case TCompanyOutcome::Pending:
            Canvas.Draw(Rect.Left, Rect.Top, iFail->Picture());
            return;
    }
}

void TfrmAutoUpdate::GridDrawColumnCell(TObject*, const TRect& Rect, int, const TColumn& Column, TGridDrawState,
                                        TCanvas& Canvas) {
    if (!TabMem.Active()) return;
    const std::size_t row = static_cast<std::size_t>(TabMem.RecNo() - 1);
    const bool known = row < FCompanies.size() && row < FResults.size();
    const bool unreadable = known && !FCompanies[row].Readable;
    if (Column.FieldName.empty()) {
        if (known && FResults[row].Outcome != TCompanyOutcome::Pending) {
            DrawOutcomeIcon(Canvas, Rect, FResults[row]);
            return;
        }
        if (unreadable) {
            Canvas.Draw(Rect.Left, Rect.Top, iFail->Picture());
            return;
        }
        const bool behind = VidLess(TabMemDTVID->AsString(), UpdateVID);
        Canvas.Draw(Rect.Left, Rect.Top, behind ? iAlert->Picture() : iOk->Picture());
        return;
    }
    if (Column.FieldName == "DTVID" && unreadable) {
        // The VID cell of a company without one carries its short status, in the failure colour.
        Canvas.SetFontColor(clr::Red);
        Canvas.TextCentered(TRect{Rect.Left + 2, Rect.Top, Rect.Right - 2, Rect.Bottom}, txt::CompanyUnreadable);
        return;
    }
    if (Column.FieldName != "DTVID") return;
    const bool serverTrigger = TabMemDTTRIG->AsBoolean();
    if (!serverTrigger && !TabMemDTTRIN->AsBoolean()) return;
    // Badge of 24 x 12 pixels over the cell's right end; the outline takes the current pen.
    const TRect badge = Bounds(Rect.Right - 26, Rect.Top + 2, 24, 12);
    Canvas.SetBrushColor(serverTrigger ? clr::Red : clr::Navy);
    Canvas.Rectangle(badge);
    Canvas.SetFontSize(6);
    Canvas.SetFontColor(clr::White);
    const TRect textRect = badge.Offset(5, 1);
    Canvas.TextRect(textRect, textRect.Left, textRect.Top, "TRI");
}
