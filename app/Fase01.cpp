// Phase 1: the installation check, the newest update in a manifest, and the company catalogue.
#include "app/Manifest.h"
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
    const std::string path = ProgramFolder() + ManifestName;
    if (!IsFilePath(path)) return false;
    // A manifest that exists but cannot be read is not caught here: the error box shows it.
    TMemoryStream content;
    content.LoadFromFile(path);
    const TManifestVid found = ParseManifestBytes(content.AsString());
    if (!found.Found) return false;
    UpdateVID = found.VID;
    LabelStatus->SetCaption(txt::LocalUpdatePrefix + UpdateVID + ")");
    return true;
}

bool TfrmAutoUpdate::CheckRemoteManifest(const std::string& baseURL) {
    bool result = true;
    try {
        TManifestStream body;
        IdDownHTTP.Get(baseURL + ManifestName, body);
        if (body.Size() > 0) {
            const TManifestVid found = ParseManifestBytes(body.AsString());
            if (found.Found) UpdateVID = found.VID;
        }
    } catch (...) {
        result = false;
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
    MyLibs.SetServer(Settings.SERVER);
    MyLibs.SetUsername("root");
    MyLibs.SetPassword(Settings.ROOTPWD);
    MyLibs.SetDatabase("vozivudad");
}

void TfrmAutoUpdate::LoadCompanies() {
    TabMem.Close();
    TabMem.Open();
    try {
        // Every loading reads the list again, over a connection made with the settings just
        // read: after another installation folder was chosen, its own server and password apply.
        qryDitte.Close();
        MyLibs.Close();
        MyLibs.Open();
        qryDitte.Open();
        while (!qryDitte.Eof()) {
            const std::string database =
                "KDF" + qryDitte.FieldByName("Studio")->AsString() + qryDitte.FieldByName("Ditta")->AsString();
            qryTriggersServer.MacroByName("database").SetValue(database);
            qryTriggersServer.Open();
            qryTriggersClient.MacroByName("database").SetValue(database);
            qryTriggersClient.Open();
            qryVersione.MacroByName("database").SetValue(database + "._versione");
            qryVersione.Open();
            if (!qryVersione.IsEmpty()) {
                AppendCompany(TabMem, TabMemFields(),
                              {qryDitte.FieldByName("nome")->AsString(), database,
                               qryVersione.FieldByName("versione")->AsString(), qryVersione.FieldByName("VID")->AsString(),
                               !qryTriggersServer.IsEmpty(), !qryTriggersClient.IsEmpty()});
            }
            qryVersione.Close();
            qryTriggersServer.Close();
            qryTriggersClient.Close();
            qryDitte.Next();
        }
        if (TabMem.RecordCount() == 0) TabMem.Close();
    } catch (...) {
        // The catalogue shows what was read before the failure; nothing is reported.
    }
}

void TfrmAutoUpdate::GridDrawColumnCell(TObject*, const TRect& Rect, int, const TColumn& Column, TGridDrawState,
                                        TCanvas& Canvas) {
    if (!TabMem.Active()) return;
    if (Column.FieldName.empty()) {
        const bool behind = VidLess(TabMemDTVID->AsString(), UpdateVID);
        Canvas.Draw(Rect.Left, Rect.Top, behind ? iAlert->Picture() : iOk->Picture());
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
