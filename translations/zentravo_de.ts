<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>AboutController</name>
    <message>
        <source>Version %1 (Build %2)</source>
        <translation>Version %1 (Build %2)</translation>
    </message>
    <message>
        <source>This program is distributed in the hope that it will be useful,
but WITHOUT ANY WARRANTY; without even the implied warranty of MERCHANTABILITY.</source>
        <translation>Dieses Programm wird in der Hoffnung verbreitet, dass es nützlich ist,
aber OHNE JEDE GEWÄHRLEISTUNG, sogar ohne die stillschweigende Gewährleistung der MARKTGÄNGIGKEIT.</translation>
    </message>
</context>
<context>
    <name>AboutDialog</name>
    <message>
        <source>About %1</source>
        <translation>Über %1</translation>
    </message>
</context>
<context>
    <name>DialogButtons</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Convert the others</source>
        <translation>Die anderen umwandeln</translation>
    </message>
</context>
<context>
    <name>DvdDialog</name>
    <message>
        <source>%1 sec</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>Titel</translation>
    </message>
    <message>
        <source>Length</source>
        <translation>Länge</translation>
    </message>
    <message>
        <source>Audio</source>
        <translation>Audio</translation>
    </message>
    <message>
        <source>Subtitle</source>
        <translation>Untertitel</translation>
    </message>
    <message>
        <source>Deinterlace</source>
        <translation>Deinterlacing</translation>
    </message>
    <message>
        <source>No DVD title(s) found. Maybe not a valid DVD.</source>
        <translation>Keine DVD-Titel gefunden. Vielleicht ist dies keine gültige DVD.</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Meldung</translation>
    </message>
    <message>
        <source>Title #%1 is invalid</source>
        <translation>Titel Nr. %1 ist ungültig</translation>
    </message>
    <message>
        <source>Title %1</source>
        <translation>Titel %1</translation>
    </message>
    <message>
        <source>N/A</source>
        <translation>k. A.</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>Disable</source>
        <translation>Aus</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>Not found valid dvd source.</source>
        <translation>Keine gültige DVD-Quelle gefunden.</translation>
    </message>
    <message>
        <source>Select a DVD device or a DVD folder</source>
        <translation>DVD-Laufwerk oder DVD-Ordner wählen</translation>
    </message>
    <message>
        <source> Select DVD Device</source>
        <translation> DVD-Laufwerk wählen</translation>
    </message>
    <message>
        <source>DVD</source>
        <translation>DVD</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Ordner</translation>
    </message>
    <message>
        <source>Output Filename</source>
        <translation>Ausgabedateiname</translation>
    </message>
    <message>
        <source>Disable Video</source>
        <translation>Ohne Video</translation>
    </message>
    <message>
        <source>Select a DVD folder</source>
        <translation>DVD-Ordner wählen</translation>
    </message>
</context>
<context>
    <name>Formats</name>
    <message>
        <source>%1 Files</source>
        <translation>%1-Dateien</translation>
    </message>
    <message>
        <source>Video and Audio Files</source>
        <translation>Video- und Audiodateien</translation>
    </message>
    <message>
        <source>Video Files</source>
        <translation>Videodateien</translation>
    </message>
    <message>
        <source>Audio Files</source>
        <translation>Audiodateien</translation>
    </message>
    <message>
        <source>All Files</source>
        <translation>Alle Dateien</translation>
    </message>
    <message>
        <source>Select files to convert</source>
        <translation>Dateien zum Umwandeln wählen</translation>
    </message>
</context>
<context>
    <name>JobGrid</name>
    <message>
        <source> File</source>
        <translation> Datei</translation>
    </message>
    <message>
        <source>Total Time</source>
        <translation>Gesamtdauer</translation>
    </message>
    <message>
        <source>File Size</source>
        <translation>Dateigröße</translation>
    </message>
    <message>
        <source>Output File</source>
        <translation>Ausgabedatei</translation>
    </message>
    <message>
        <source>Current Time</source>
        <translation>Aktuelle Zeit</translation>
    </message>
    <message>
        <source>FPS</source>
        <translation>FPS</translation>
    </message>
    <message>
        <source> Progress</source>
        <translation> Fortschritt</translation>
    </message>
    <message>
        <source> Status</source>
        <translation> Status</translation>
    </message>
    <message>
        <source>Waiting</source>
        <translation>Wartet</translation>
    </message>
    <message>
        <source>Converting</source>
        <translation>Wird umgewandelt</translation>
    </message>
    <message>
        <source>Converted</source>
        <translation>Umgewandelt</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Fehlgeschlagen</translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>Angehalten</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
</context>
<context>
    <name>LogPanel</name>
    <message>
        <source>Log</source>
        <translation>Protokoll</translation>
    </message>
</context>
<context>
    <name>MainController</name>
    <message>
        <source>A conversion is running. Stop it and quit? What was converted so far is kept.</source>
        <translation>Eine Umwandlung läuft. Anhalten und beenden? Was bisher umgewandelt wurde, bleibt erhalten.</translation>
    </message>
    <message>
        <source>Stop and quit</source>
        <translation>Anhalten und beenden</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>The output folder %1 could not be created: %2.</source>
        <translation>Der Ausgabeordner %1 konnte nicht angelegt werden: %2.</translation>
    </message>
    <message>
        <source>The output folder %1 could not be created.</source>
        <translation>Der Ausgabeordner %1 konnte nicht angelegt werden.</translation>
    </message>
    <message>
        <source>Select the video.</source>
        <translation>Wählen Sie das Video aus.</translation>
    </message>
    <message>
        <source>Select Output Folder</source>
        <translation>Ausgabeordner wählen</translation>
    </message>
    <message>
        <source>Converting...</source>
        <translation>Umwandlung läuft...</translation>
    </message>
    <message>
        <source>Output folder cannot be located in CD-ROM.</source>
        <translation>Der Ausgabeordner kann nicht auf einer CD-ROM liegen.</translation>
    </message>
    <message>
        <source>%1: the profile &quot;%2&quot; makes a video and needs a picture, which this file does not have</source>
        <translation>%1: Das Profil „%2“ erzeugt ein Video und braucht ein Bild, das diese Datei nicht hat</translation>
    </message>
    <message>
        <source>This file could not be added:</source>
        <translation>Diese Datei konnte nicht hinzugefügt werden:</translation>
    </message>
    <message>
        <source>These files could not be added:</source>
        <translation>Diese Dateien konnten nicht hinzugefügt werden:</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is being converted. Stop it and remove it from the list?</source>
        <translation>„%1“ wird gerade umgewandelt. Anhalten und aus der Liste entfernen?</translation>
    </message>
    <message>
        <source>Stop and remove</source>
        <translation>Anhalten und entfernen</translation>
    </message>
    <message>
        <source>No files to convert in:</source>
        <translation>Keine Dateien zum Umwandeln in:</translation>
    </message>
    <message>
        <source>The last session ended before its list was converted. Restore the unfinished job?</source>
        <translation>Die letzte Sitzung endete, bevor ihre Liste umgewandelt war. Den unfertigen Auftrag wiederherstellen?</translation>
    </message>
    <message>
        <source>The last session ended before its list was converted. Restore %1 unfinished jobs?</source>
        <translation>Die letzte Sitzung endete, bevor ihre Liste umgewandelt war. %1 unfertige Aufträge wiederherstellen?</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Wiederherstellen</translation>
    </message>
    <message>
        <source>Discard</source>
        <translation>Verwerfen</translation>
    </message>
    <message>
        <source>%1 left</source>
        <translation>noch %1</translation>
    </message>
    <message>
        <source>Converting... %1 left</source>
        <translation>Umwandlung läuft... noch %1</translation>
    </message>
    <message>
        <source>Paused - %1</source>
        <translation>Pausiert - %1</translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation>%1, %2</translation>
    </message>
    <message>
        <source>%1 converted</source>
        <translation>%1 umgewandelt</translation>
    </message>
    <message>
        <source>%1 failed</source>
        <translation>%1 fehlgeschlagen</translation>
    </message>
    <message>
        <source>%1 stopped</source>
        <translation>%1 angehalten</translation>
    </message>
    <message>
        <source>Nothing was converted</source>
        <translation>Nichts wurde umgewandelt</translation>
    </message>
    <message>
        <source>The output folder %1 cannot be made.</source>
        <translation>Der Ausgabeordner %1 kann nicht angelegt werden.</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Add Video</source>
        <translation>Video hinzufügen</translation>
    </message>
    <message>
        <source>Add DVD</source>
        <translation>DVD hinzufügen</translation>
    </message>
    <message>
        <source>Remove Video</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Remove Selected File</source>
        <translation>Gewählte Datei entfernen</translation>
    </message>
    <message>
        <source>Clear All</source>
        <translation>Liste leeren</translation>
    </message>
    <message>
        <source>Convert</source>
        <translation>Umwandeln</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stopp</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Fortsetzen</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Vorschau</translation>
    </message>
    <message>
        <source>Conversion Settings</source>
        <translation>Umwandlungseinstellungen</translation>
    </message>
    <message>
        <source>Play Output Video</source>
        <translation>Ausgabevideo abspielen</translation>
    </message>
    <message>
        <source>Open Output Folder</source>
        <translation>Ausgabeordner öffnen</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über Zentravo</translation>
    </message>
    <message>
        <source>Show Log</source>
        <translation>Protokoll anzeigen</translation>
    </message>
    <message>
        <source>&amp;Online Help</source>
        <translation>&amp;Online-Hilfe</translation>
    </message>
    <message>
        <source>&amp;Home Page of Zentravo</source>
        <translation>&amp;Startseite von Zentravo</translation>
    </message>
    <message>
        <source>&amp;Update</source>
        <translation>&amp;Aktualisieren</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>&amp;Convert</source>
        <translation>&amp;Umwandeln</translation>
    </message>
    <message>
        <source>&amp;Options</source>
        <translation>&amp;Optionen</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>Commands</source>
        <translation>Befehle</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Output Folder:</source>
        <translation>Ausgabeordner:</translation>
    </message>
</context>
<context>
    <name>OutputOptions</name>
    <message>
        <source>Volume: 0 - Normal</source>
        <translation>Lautstärke: 0 - Normal</translation>
    </message>
    <message>
        <source>Volume: %1</source>
        <translation>Lautstärke: %1</translation>
    </message>
    <message>
        <source>To PSP</source>
        <translation>Für PSP</translation>
    </message>
    <message>
        <source>To Older PSP</source>
        <translation>Für ältere PSP</translation>
    </message>
    <message>
        <source>PSP for TV Out</source>
        <translation>PSP für TV-Ausgang</translation>
    </message>
    <message>
        <source>To PS3</source>
        <translation>Für PS3</translation>
    </message>
    <message>
        <source>   To MP4  General    </source>
        <translation>   MP4 allgemein    </translation>
    </message>
    <message>
        <source>To Audio</source>
        <translation>Als Audio</translation>
    </message>
    <message>
        <source>Output Options</source>
        <translation>Ausgabeoptionen</translation>
    </message>
    <message>
        <source>Profile:</source>
        <translation>Profil:</translation>
    </message>
    <message>
        <source>Quality:</source>
        <translation>Qualität:</translation>
    </message>
    <message>
        <source>Video Codec:</source>
        <translation>Videocodec:</translation>
    </message>
    <message>
        <source>Frame Size:</source>
        <translation>Bildgröße:</translation>
    </message>
    <message>
        <source>Frame Rate:</source>
        <translation>Bildrate:</translation>
    </message>
    <message>
        <source>Video Bitrate:</source>
        <translation>Videobitrate:</translation>
    </message>
    <message>
        <source>Keep Aspect Ratio</source>
        <translation>Seitenverhältnis beibehalten</translation>
    </message>
    <message>
        <source>Aspect Ratio</source>
        <translation>Seitenverhältnis</translation>
    </message>
    <message>
        <source>Advanced</source>
        <translation>Erweitert</translation>
    </message>
    <message>
        <source>Audio Codec:</source>
        <translation>Audiocodec:</translation>
    </message>
    <message>
        <source>Sample Rate:</source>
        <translation>Abtastrate:</translation>
    </message>
    <message>
        <source>Channels:</source>
        <translation>Kanäle:</translation>
    </message>
    <message>
        <source>Audio Bitrate:</source>
        <translation>Audiobitrate:</translation>
    </message>
    <message>
        <source>Change Volume</source>
        <translation>Lautstärke ändern</translation>
    </message>
    <message>
        <source>TV Type</source>
        <translation>TV-Norm</translation>
    </message>
</context>
<context>
    <name>Preflight</name>
    <message>
        <source>The disc %1 cannot be found.</source>
        <translation>Die Disc %1 ist nicht zu finden.</translation>
    </message>
    <message>
        <source>The source file %1 no longer exists.</source>
        <translation>Die Quelldatei %1 gibt es nicht mehr.</translation>
    </message>
    <message>
        <source>The disc %1 cannot be read: %2.</source>
        <translation>Die Disc %1 kann nicht gelesen werden: %2.</translation>
    </message>
    <message>
        <source>The source file %1 cannot be read: %2.</source>
        <translation>Die Quelldatei %1 kann nicht gelesen werden: %2.</translation>
    </message>
    <message>
        <source>The output folder %1 is not a folder.</source>
        <translation>Der Ausgabeordner %1 ist kein Ordner.</translation>
    </message>
    <message>
        <source>The output folder %1 cannot be written to.</source>
        <translation>In den Ausgabeordner %1 kann nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>The output folder %1 cannot be made: %2 is not a folder.</source>
        <translation>Der Ausgabeordner %1 kann nicht angelegt werden: %2 ist kein Ordner.</translation>
    </message>
    <message>
        <source>The output folder %1 cannot be made: %2 cannot be written to.</source>
        <translation>Der Ausgabeordner %1 kann nicht angelegt werden: In %2 kann nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>The profile &quot;%1&quot; makes a video and needs a picture, which this file does not have.</source>
        <translation>Das Profil „%1“ erzeugt ein Video und braucht ein Bild, das diese Datei nicht hat.</translation>
    </message>
    <message>
        <source>There is not enough free space in %1: about %2 is needed with the outputs before this one, %3 is free.</source>
        <translation>In %1 ist nicht genug Platz frei: Mit den Ausgaben davor werden etwa %2 gebraucht, frei sind %3.</translation>
    </message>
    <message>
        <source>There is not enough free space in %1: about %2 is needed, %3 is free.</source>
        <translation>In %1 ist nicht genug Platz frei: Etwa %2 werden gebraucht, frei sind %3.</translation>
    </message>
</context>
<context>
    <name>PreflightDialog</name>
    <message>
        <source>These files cannot be converted; the others can:</source>
        <translation>Diese Dateien können nicht umgewandelt werden, die anderen schon:</translation>
    </message>
    <message>
        <source>None of the files can be converted:</source>
        <translation>Keine der Dateien kann umgewandelt werden:</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Problem</source>
        <translation>Problem</translation>
    </message>
</context>
<context>
    <name>RunNotifier</name>
    <message>
        <source>Open Folder</source>
        <translation>Ordner öffnen</translation>
    </message>
    <message>
        <source>Conversion finished</source>
        <translation>Umwandlung beendet</translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>Program</source>
        <translation>Programm</translation>
    </message>
    <message>
        <source>Open Output folder after conversion</source>
        <translation>Ausgabeordner nach der Umwandlung öffnen</translation>
    </message>
    <message>
        <source>Play Video after conversion</source>
        <translation>Video nach der Umwandlung abspielen</translation>
    </message>
    <message>
        <source>Overwrite Files</source>
        <translation>Dateien überschreiben</translation>
    </message>
    <message>
        <source>Keep Aspect by Default</source>
        <translation>Seitenverhältnis standardmäßig beibehalten</translation>
    </message>
    <message>
        <source>Don&apos;t show error messages in dialogs</source>
        <translation>Fehlermeldungen nicht in Dialogen zeigen</translation>
    </message>
    <message>
        <source>Notify me when a conversion run ends</source>
        <translation>Benachrichtigen, wenn ein Umwandlungslauf endet</translation>
    </message>
    <message>
        <source>Join Multiple Files</source>
        <translation>Mehrere Dateien zusammenfügen</translation>
    </message>
    <message>
        <source>Log Level</source>
        <translation>Protokollstufe</translation>
    </message>
    <message>
        <source> Logging Level  </source>
        <translation> Protokollierungsstufe  </translation>
    </message>
    <message>
        <source>Thread Priority</source>
        <translation>Thread-Priorität</translation>
    </message>
    <message>
        <source>Thread Priority </source>
        <translation>Thread-Priorität </translation>
    </message>
    <message>
        <source>Quiet</source>
        <translation>Still</translation>
    </message>
    <message>
        <source>Panic</source>
        <translation>Panik</translation>
    </message>
    <message>
        <source>Fatal</source>
        <translation>Fatal</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>Verbose</source>
        <translation>Ausführlich</translation>
    </message>
    <message>
        <source>Debug</source>
        <translation>Debug</translation>
    </message>
    <message>
        <source>Idle</source>
        <translation>Leerlauf</translation>
    </message>
    <message>
        <source>Lowest</source>
        <translation>Niedrigste</translation>
    </message>
    <message>
        <source>Lower</source>
        <translation>Niedriger</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>Higher</source>
        <translation>Höher</translation>
    </message>
    <message>
        <source>Highest</source>
        <translation>Höchste</translation>
    </message>
    <message>
        <source>Time Critical</source>
        <translation>Zeitkritisch</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Conversions</source>
        <translation>Konvertierungen</translation>
    </message>
    <message>
        <source>Simultaneous conversions</source>
        <translation>Gleichzeitige Konvertierungen</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>Automatisch</translation>
    </message>
</context>
<context>
    <name>TimeLeft</name>
    <message>
        <source>%1 s</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1 min %2 s</source>
        <translation>%1 min %2 s</translation>
    </message>
    <message>
        <source>%1 h %2 min</source>
        <translation>%1 h %2 min</translation>
    </message>
</context>
</TS>
