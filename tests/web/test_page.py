"""The web page in Debian's Chromium, driven through chromedriver: what it shows
and what it downloads, against what sonafex-list shows and writes for the same
files and edits.

Run by CTest in the web build: test_page.py PAGE_FOLDER SONAFEX_LIST EXAMPLES
"""
import csv
import io
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

PAGE, SONAFEX_LIST, EXAMPLES = (os.path.abspath(arg) for arg in sys.argv[1:4])
del sys.argv[1:4]
PAGE_URL = "file://" + os.path.join(PAGE, "index.html")
CELL, ROW = "\x1f", "\x1e"

NO_NAME_LIST = ("No category names are loaded, so categories show as numbers: open d20sem.hru, the name list that "
                "comes with your libraries, with Open Files, or open a folder that holds it.")

driver = None
downloads = None


def setUpModule():
    global driver, downloads
    downloads = tempfile.mkdtemp(prefix="sonafex-web-downloads-")
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1400,900",
                     "--disable-dev-shm-usage"):
        options.add_argument(argument)
    options.add_experimental_option("prefs", {"download.default_directory": downloads,
                                              "download.prompt_for_download": False})
    options.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})


def tearDownModule():
    driver.quit()
    shutil.rmtree(downloads, ignore_errors=True)


def sonafex_list(*arguments, cwd):
    return subprocess.run([SONAFEX_LIST, *arguments], cwd=cwd, check=True, capture_output=True).stdout


def shell(command, cwd):
    subprocess.run(command, shell=True, cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def read(path):
    with open(path, "rb") as file:
        return file.read()


def library_record(name, fill):
    """A record as the Atari stored it: ten name bytes, the sound, no category."""
    return name.ljust(10, b" ") + fill * 238 + bytes(8)


class PageTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="sonafex-web-")
        for name in os.listdir(downloads):
            os.remove(os.path.join(downloads, name))
        driver.get(PAGE_URL)
        self.wait_for(lambda: driver.execute_script("return document.body.dataset.ready === 'true'"))

    def tearDown(self):
        # The next test starts as a first visit does, with no choice remembered.
        driver.execute_script("window.localStorage.clear()")
        shutil.rmtree(self.work, ignore_errors=True)

    def wait_for(self, condition, what="the page", seconds=30):
        end = time.time() + seconds
        while time.time() < end:
            value = condition()
            if value:
                return value
            time.sleep(0.05)
        self.fail("waited in vain for " + what)

    # ---- acting as a user would

    def open(self, input_id, *paths):
        driver.execute_script("document.getElementById('status').textContent = ''")
        driver.find_element(By.ID, input_id).send_keys("\n".join(paths))
        return self.wait_for(lambda: self.status() if " in " in self.status() else None, "the status line")

    def status(self):
        return driver.find_element(By.ID, "status").text

    def press(self, name):
        button = driver.find_element(By.XPATH, "//button[normalize-space()='%s']" % name)
        button.click()

    def choose_library(self, shown):
        libraries = Select(driver.find_element(By.ID, "libraries"))
        for option in libraries.options:
            if option.text.startswith(shown + " ("):
                libraries.select_by_visible_text(option.text)
                return
        self.fail("no library " + shown)

    def table(self):
        """Every row of the grid, read from the screen: it shows only the rows in
        view, so it is scrolled through."""
        grid = driver.find_element(By.ID, "patches")
        count = None
        end = time.time() + 30
        while count is None or len(rows) < count:
            if time.time() > end:
                self.fail("the grid never showed all of its %s rows" % count)
            # A filter or a sort may still be changing the rows: read them anew
            # from the top whenever their count changes.
            now = int(grid.get_attribute("aria-rowcount")) - 1
            if now != count:
                count = now
                rows = {}
                driver.execute_script("arguments[0].scrollTop = 0", grid)
            # The rows in view read at one moment: scrolling makes them anew. A
            # library cut to its column's width is read whole from its tooltip.
            shown = driver.execute_script("""
                return Array.from(document.querySelectorAll("#body [role=row]"), (row) =>
                    [Number(row.getAttribute("aria-rowindex")),
                     ...Array.from(row.querySelectorAll("[role=gridcell]"), (cell) => cell.title || cell.textContent)]);""")
            for index, *cells in shown:
                if 0 <= index - 2 < count:
                    rows[index - 2] = cells
            driver.execute_script("arguments[0].scrollTop += arguments[0].clientHeight / 2", grid)
            time.sleep(0.02)
        return [rows[k] for k in range(count)]

    def click_row(self, index, column=2):
        grid = driver.find_element(By.ID, "patches")
        driver.execute_script("arguments[0].scrollTop = arguments[1] * 24", grid, index)
        cell = self.wait_for(lambda: driver.find_elements(By.ID, "cell-%d-%d" % (index, column)), "row %d" % index)
        cell[0].click()

    def keys(self, *keys):
        driver.find_element(By.ID, "patches").send_keys(*keys)

    def downloaded(self, name):
        path = os.path.join(downloads, name)
        self.wait_for(lambda: os.path.exists(path) and not os.path.exists(path + ".crdownload"), name)
        time.sleep(0.2)
        return read(path)

    def copy_examples(self):
        folder = os.path.join(self.work, "collection")
        shutil.copytree(os.path.join(EXAMPLES, "collection"), folder)
        return folder

    # ---- the tests

    def test_demo_collection_as_the_catalogue_lists_it(self):
        collection = self.copy_examples()
        self.assertEqual(self.open("folder-input", collection), "39 patches in 7 libraries")
        catalog = sonafex_list("catalog", "--format", "csv", "--names", "d20sem.hru", ".", cwd=collection)
        expected = []
        for record in csv.DictReader(io.StringIO(catalog.decode("utf-8"))):
            library = record["library"].removeprefix("./")
            # A number past the name list: no name in the csv, "?N" on the screen.
            categories = [record["category_%d" % k] or "?" + record["semantic_%d" % k] for k in range(1, 9)]
            expected.append([library, record["patch"], record["name"], *categories])
        shown = [row[:11] for row in self.table()]
        self.assertEqual(shown, expected)
        grid = driver.find_element(By.ID, "patches")
        self.assertEqual(grid.get_attribute("role"), "grid")
        self.assertEqual(grid.get_attribute("aria-label"), "Patches")

        # One library in patch order, then a filter in another letter case.
        self.choose_library("live/gig-set.lib")
        names = [row[2] for row in self.table()]
        self.assertEqual(names, [row[2] for row in expected if row[0] == "live/gig-set.lib"])
        Select(driver.find_element(By.ID, "libraries")).select_by_index(0)
        driver.find_element(By.ID, "filter").send_keys("BASS")
        self.assertEqual(sorted(row[2] for row in self.table()),
                         sorted(row[2] for row in expected if "bass" in row[2].lower()))
        # A click on a column title sorts by it, a second one the other way.
        driver.find_element(By.ID, "filter").send_keys(Keys.CONTROL, "a", Keys.DELETE)
        title = driver.find_element(By.XPATH, "//*[@role='columnheader'][normalize-space()='Name']")
        title.find_element(By.TAG_NAME, "button").click()
        # In any letter case; ties keep the collection's order.
        self.assertEqual([row[2] for row in self.table()], sorted((row[2] for row in expected), key=str.lower))
        title.find_element(By.TAG_NAME, "button").send_keys(Keys.ENTER)  # the keyboard sorts too
        self.assertEqual(title.get_attribute("aria-sort"), "descending")
        self.assertEqual([row[2].lower() for row in self.table()],
                         sorted((row[2].lower() for row in expected), reverse=True))

    def test_move_and_rename_download_what_sonafex_list_writes(self):
        collection = self.copy_examples()
        self.open("folder-input", collection)
        self.choose_library("live/gig-set.lib")
        self.click_row(2)
        self.keys(Keys.ALT, Keys.ARROW_UP)
        self.assertEqual(self.table()[1][2].rstrip(), "Solo Lead")
        self.click_row(0)
        self.keys(Keys.F2)
        editor = driver.switch_to.active_element
        editor.send_keys(Keys.CONTROL, "a")
        editor.send_keys("Warm Bass", Keys.ENTER)
        self.assertEqual(self.table()[0][2], "Warm Bass ")
        # Undo and redo bring the rename back and forth as one step.
        self.press("Undo")
        self.assertEqual(self.table()[0][2], "Gig Bass  ")
        self.keys(Keys.CONTROL, "y")
        self.assertEqual(self.table()[0][2], "Warm Bass ")
        self.press("Save")
        saved = self.downloaded("gig-set.lib")
        self.assertEqual(self.status(), "Downloaded gig-set.lib, the changed library. To keep the changes, put it in "
                         "the place of collection/live/gig-set.lib among your files; the file you opened is as it "
                         "was, so keep a copy of it as your backup.")

        expected = os.path.join(self.work, "expected")
        shutil.copytree(collection, expected)
        sonafex_list("move", "live/gig-set.lib", "3", "live/gig-set.lib", "--at", "2", cwd=expected)
        sonafex_list("rename", "live/gig-set.lib", "1", "Warm Bass", cwd=expected)
        self.assertEqual(saved, read(os.path.join(expected, "live", "gig-set.lib")))

        # Saved once more, renamed by a double-click this time: the tab keeps
        # no backups of what it saves, which nobody could reach and which
        # would pile up at every save.
        os.remove(os.path.join(downloads, "gig-set.lib"))
        self.click_row(1)
        ActionChains(driver).double_click(driver.find_element(By.ID, "cell-1-2")).perform()
        editor = self.wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, "input.editor"), "the editor")[0]
        self.assertEqual(driver.switch_to.active_element, editor)
        editor.send_keys(Keys.CONTROL, "a")
        editor.send_keys("Encore", Keys.ENTER)
        self.press("Save")
        sonafex_list("rename", "live/gig-set.lib", "2", "Encore", cwd=expected)
        self.assertEqual(self.downloaded("gig-set.lib"), read(os.path.join(expected, "live", "gig-set.lib")))
        backups = driver.execute_script("""
            const found = [];
            const walk = (folder) => {
              for (const name of Module.FS.readdir(folder)) {
                if (name === "." || name === "..") continue;
                const path = folder + "/" + name;
                if (Module.FS.isDir(Module.FS.stat(path).mode)) walk(path);
                else if (name.endsWith(".bak")) found.push(path);
              }
            };
            walk("/opened");
            walk("/downloads");
            return found;""")
        self.assertEqual(backups, [])

    def test_changes_in_two_libraries_come_as_one_zip(self):
        collection = self.copy_examples()
        self.open("folder-input", collection)
        self.choose_library("studio/pads.lib")
        self.click_row(0)
        self.press("Cut")
        self.choose_library("studio/basses.lib")
        self.click_row(1)
        self.press("Paste")
        self.click_row(0)
        self.press("Delete")
        self.keys(Keys.CONTROL, Keys.SHIFT, "v")  # Paste at End: the cut patch once more
        self.press("Save")
        archive = os.path.join(self.work, "sonafex-changes.zip")
        with open(archive, "wb") as file:
            file.write(self.downloaded("sonafex-changes.zip"))
        self.assertIn("the 2 changed libraries under their paths. To keep the changes, unzip it over the folder you "
                      "opened;", self.status())

        expected = os.path.join(self.work, "expected")
        shutil.copytree(collection, expected)
        sonafex_list("move", "studio/pads.lib", "1", "studio/basses.lib", "--at", "2", cwd=expected)
        sonafex_list("delete", "studio/basses.lib", "1", cwd=expected)
        sonafex_list("copy", "studio/pads.lib.bak", "1", "studio/basses.lib", cwd=expected)
        unpacked = os.path.join(self.work, "unpacked")
        shell("unzip -t '%s' && unzip -q '%s' -d '%s'" % (archive, archive, unpacked), self.work)
        self.assertEqual(sorted(zipfile.ZipFile(archive).namelist()), ["collection/studio/basses.lib", "collection/studio/pads.lib"])
        for name in ("studio/basses.lib", "studio/pads.lib"):
            self.assertEqual(read(os.path.join(unpacked, "collection", name)), read(os.path.join(expected, name)), name)

    def test_export_listing_is_what_sonafex_list_writes(self):
        collection = self.copy_examples()
        shutil.copy(os.path.join(EXAMPLES, "demo.sem"), collection)
        self.open("folder-input", collection)
        listing = Select(driver.find_element(By.ID, "listing"))
        self.choose_library("studio/basses.lib")
        self.press("Export Listing")
        sonafex_list("library", "studio/basses.lib", cwd=collection)
        self.assertEqual(self.downloaded("spisok.lbr"), read(os.path.join(collection, "spisok.lbr")))
        listing.select_by_visible_text("collection/demo.sem")
        self.press("Export Listing")
        sonafex_list("semantic", "demo.sem", cwd=collection)
        self.assertEqual(self.downloaded("semspi.hru"), read(os.path.join(collection, "semspi.hru")))
        listing.select_by_visible_text("Name list collection/d20sem.hru")
        self.press("Export Listing")
        sonafex_list("names", cwd=collection)
        self.assertEqual(self.downloaded("spisem.hru"), read(os.path.join(collection, "spisem.hru")))

    def test_without_a_name_list_the_page_says_how_to_add_one(self):
        collection = self.copy_examples()
        os.remove(os.path.join(collection, "d20sem.hru"))
        self.assertEqual(self.open("folder-input", collection), "39 patches in 7 libraries\n" + NO_NAME_LIST)
        listings = [option.text for option in Select(driver.find_element(By.ID, "listing")).options]
        self.assertFalse([text for text in listings if text.startswith("Name list")], listings)
        # The name list opened later gives the names and its listing.
        self.assertEqual(self.open("file-input", os.path.join(EXAMPLES, "collection", "d20sem.hru")),
                         "39 patches in 7 libraries")
        listings = [option.text for option in Select(driver.find_element(By.ID, "listing")).options]
        self.assertIn("Name list d20sem.hru", listings)

    def make_disks(self):
        """bank.st (BASS.LIB, SOUNDS/PADS.LIB) made by hmsa and mtools, the same
        disk as bank.msa, and disks.zip holding bank.msa and a library."""
        disk = os.path.join(self.work, "disk")
        os.mkdir(disk)
        studio = os.path.join(EXAMPLES, "collection", "studio")
        shell("hmsa bank.st DS && mmd -i bank.st ::/SOUNDS && mcopy -i bank.st '%s/basses.lib' ::/BASS.LIB && "
              "mcopy -i bank.st '%s/pads.lib' ::/SOUNDS/PADS.LIB && cp bank.st copy.st && (hmsa copy.st || true) && "
              "mv copy.msa bank.msa && rm copy.st && zip -q disks.zip bank.msa && cp '%s/basses.lib' . && "
              "zip -q disks.zip basses.lib && rm basses.lib" % (studio, studio, studio), disk)
        return disk

    def open_as_catalogued(self, folder, *names):
        """Opens the files and compares the table and the status line with the
        catalogue's rows and its lines on files it could not read."""
        status = self.open("file-input", *(os.path.join(folder, name) for name in names))
        catalog = subprocess.run([SONAFEX_LIST, "catalog", "--format", "csv", "--names",
                                  os.path.join(EXAMPLES, "d20sem.hru"), *names], cwd=folder, capture_output=True)
        expected = [[r["library"], r["patch"], r["name"]] for r in csv.DictReader(io.StringIO(catalog.stdout.decode()))]
        count = "%d patches in %d libraries" % (len(expected), len({row[0] for row in expected}))
        self.assertEqual(status.split("\n"), [count, *catalog.stderr.decode().splitlines(), NO_NAME_LIST])
        self.assertEqual([row[:3] for row in self.table()], expected)

    def test_floppy_images(self):
        disk = self.make_disks()
        with open(os.path.join(disk, "broken.msa"), "wb") as file:
            file.write(read(os.path.join(disk, "bank.msa"))[:20])
        self.open_as_catalogued(disk, "bank.st", "bank.msa", "broken.msa")

        # Patches on a disk are read-only, and copied out into a new library.
        self.choose_library("bank.st/BASS.LIB")
        self.click_row(0)
        self.keys(Keys.F2)
        self.assertIn("lies inside the disk image", self.status())
        self.click_row(1)
        ActionChains(driver).key_down(Keys.SHIFT).click(driver.find_element(By.ID, "cell-2-2")).key_up(Keys.SHIFT).perform()
        self.press("New Library from Selection")
        made = self.downloaded("new.lib")
        basses = read(os.path.join(EXAMPLES, "collection", "studio", "basses.lib"))
        self.assertEqual(made, basses[256:768])

    def test_hard_disk_image(self):
        """A card with an Atari table and two drives, made by parted, mkfs.fat
        and mtools, is listed drive by drive as sonafex-list lists it."""
        disk = os.path.join(self.work, "card")
        os.mkdir(disk)
        studio = os.path.join(EXAMPLES, "collection", "studio")
        shell("truncate -s 24M card.img && parted -s card.img mklabel atari mkpart primary fat16 1MiB 12MiB "
              "mkpart primary fat16 12MiB 100%% >/dev/null 2>&1; mkfs.fat -A --offset 2048 card.img 11264 >/dev/null && "
              "mkfs.fat -A --offset 24576 card.img 12288 >/dev/null && truncate -s 24M card.img && "
              "export MTOOLS_SKIP_CHECK=1 && mcopy -i card.img@@1048576 '%s/basses.lib' ::/BASS.LIB && "
              "mmd -i card.img@@12582912 ::/SOUNDS && mcopy -i card.img@@12582912 '%s/pads.lib' ::/SOUNDS/PADS.LIB"
              % (studio, studio), disk)
        self.open_as_catalogued(disk, "card.img")
        self.assertEqual(sorted({row[0] for row in self.table()}), ["card.img/C/BASS.LIB", "card.img/D/SOUNDS/PADS.LIB"])

    def test_zip_archive(self):
        self.open_as_catalogued(self.make_disks(), "disks.zip")
        self.choose_library("disks.zip/basses.lib")
        self.click_row(0)
        self.keys(Keys.DELETE)
        self.assertIn("lies inside the archive", self.status())
        self.assertEqual(len(self.table()), 8)

    def test_a_refused_text_stays_in_its_editor_with_the_reason(self):
        self.open("folder-input", self.copy_examples())
        self.choose_library("live/gig-set.lib")
        for column, typed, mended in ((2, "Eleven Char", Keys.BACKSPACE), (3, "No Such Thing", None)):
            self.click_row(0, column)
            self.keys(Keys.F2)
            editor = driver.switch_to.active_element
            editor.send_keys(Keys.CONTROL, "a")
            editor.send_keys(typed, Keys.ENTER)
            self.assertEqual(driver.switch_to.active_element, editor)
            self.assertEqual(editor.get_attribute("value"), typed)
            reason = driver.find_element(By.ID, "editor-reason")
            self.assertTrue(reason.is_displayed())
            self.assertEqual(reason.text, self.status())
            # The files are named as the user opened them, never by the page's own paths.
            self.assertNotIn("/opened/", reason.text)
            if mended:
                editor.send_keys(mended, Keys.ENTER)
            else:
                editor.send_keys(Keys.ESCAPE)
            self.assertFalse(driver.find_elements(By.CSS_SELECTOR, "input.editor, #editor-reason"))
        self.assertEqual(self.table()[0][2], "Eleven Cha")

    def test_every_action_says_what_it_did_or_why_not(self):
        self.open("folder-input", self.copy_examples())
        self.choose_library("live/gig-set.lib")

        def press(name):
            return lambda: self.press(name)

        def rename(text):
            def act():
                self.keys(Keys.F2)
                editor = driver.switch_to.active_element
                editor.send_keys(Keys.CONTROL, "a")
                editor.send_keys(text, Keys.ENTER)
            return act

        steps = [
            (press("Paste"), "Nothing to paste: copy or cut patches first."),
            # The Undo button is off then; its key still answers.
            (lambda: self.keys(Keys.CONTROL, "z"), "Nothing to undo."),
            (lambda: self.click_row(0), ""),
            (press("Move Up"), "The patches are at the top of their library already."),
            (press("Copy"), "Copied 1 patch."),
            (rename("Opener"), "Renamed patch 1 of collection/live/gig-set.lib."),
            (press("Undo"), "Undid the last change."),
            (press("Redo"), "Redid the change."),
            (lambda: self.click_row(1), ""),
            (press("Paste"), "Pasted 1 patch into collection/live/gig-set.lib."),
            (press("Move Down"), "Moved 1 patch down."),
            (press("Delete"), "Deleted 1 patch."),
        ]
        for act, words in steps:
            act()
            if words:
                self.assertEqual(self.status(), words)
        self.assertEqual(self.table()[0][2], "Opener    ")

    def test_files_open_once_and_close_all_starts_over(self):
        collection = self.copy_examples()
        self.open("folder-input", collection)
        driver.execute_script("document.getElementById('status').textContent = ''")
        driver.find_element(By.ID, "folder-input").send_keys(collection)
        self.wait_for(lambda: self.status() == "Those files are open already.", "the status line")
        self.assertEqual(driver.find_element(By.ID, "shown").text, "39 of 39 patches")
        self.click_row(0)
        self.keys(Keys.DELETE)
        # Unsaved changes: Close All asks first, and Cancel keeps everything.
        self.press("Close All")
        driver.switch_to.alert.dismiss()
        self.assertEqual(self.status(), "Nothing was closed.")
        self.assertEqual(driver.find_element(By.ID, "shown").text, "38 of 38 patches")
        self.press("Close All")
        driver.switch_to.alert.accept()
        self.assertEqual(self.status(), "Closed everything that was open.")
        self.assertEqual(driver.find_element(By.ID, "shown").text, "0 of 0 patches")
        self.assertEqual(driver.execute_script("return Module.FS.analyzePath('/opened').exists"), False)
        # What was closed opens again, as it is on disk.
        self.assertEqual(self.open("folder-input", collection), "39 patches in 7 libraries")

    def test_long_library_paths_keep_their_file_names_and_columns_widen(self):
        deep = os.path.join(self.work, "deep")
        folder = os.path.join(deep, "a-folder-of-sounds-from-the-studio", "the-second-bank-of-sets", "set-zero")
        os.makedirs(folder)
        for name in ("library-one.lib", "library-two.lib"):
            shutil.copy(os.path.join(EXAMPLES, "collection", "studio", "pads.lib"), os.path.join(folder, name))
        self.open("folder-input", deep)
        full = "a-folder-of-sounds-from-the-studio/the-second-bank-of-sets/set-zero/library-one.lib"
        cell = driver.find_element(By.ID, "cell-0-0")
        # The folders lose their middle; the file name, which tells the two apart, stays whole.
        self.assertNotEqual(cell.text, full)
        self.assertIn("\u2026", cell.text)
        self.assertTrue(cell.text.endswith("/library-one.lib"), cell.text)
        self.assertEqual(cell.get_attribute("title"), full)
        entries = [option for option in Select(driver.find_element(By.ID, "libraries")).options][1:]
        self.assertEqual([option.get_attribute("title").split("/")[-1].split(" (")[0] for option in entries],
                         ["library-one.lib", "library-two.lib"])
        for option in entries:
            self.assertIn("\u2026", option.text)
            self.assertRegex(option.text, r"/library-(one|two)\.lib \(\d+ patches?\)$")
        # Dragged wide enough by its edge, the column shows the whole path.
        edge = driver.find_element(By.CSS_SELECTOR, "#column-titles [aria-colindex='1'] .resizer")
        ActionChains(driver).drag_and_drop_by_offset(edge, 600, 0).perform()
        self.wait_for(lambda: driver.find_element(By.ID, "cell-0-0").text == full, "the whole path")

    def test_category_filter_twins_only_and_the_category_editor(self):
        self.open("folder-input", self.copy_examples())
        categories = Select(driver.find_element(By.ID, "category"))
        self.assertEqual(categories.options[0].text, "All categories")
        categories.select_by_visible_text("1 - Bass")
        rows = self.table()
        self.assertTrue(rows)
        for row in rows:
            self.assertIn("Bass", row[3:11], row)
        categories.select_by_visible_text("All categories")
        driver.find_element(By.ID, "twins-only").click()
        rows = self.table()
        self.assertTrue(rows)
        for row in rows:
            self.assertNotEqual(row[11].strip(), "", row)
        driver.find_element(By.ID, "twins-only").click()

        # F2 on a category shows its name, and the list narrows as the name is typed.
        self.choose_library("live/gig-set.lib")
        self.click_row(0, 3)
        self.keys(Keys.F2)
        editor = driver.switch_to.active_element
        self.assertEqual(editor.get_attribute("role"), "combobox")
        self.assertRegex(editor.get_attribute("value"), r"^\d+ - \S")
        options = driver.find_elements(By.CSS_SELECTOR, "#category-list [role=option]")
        self.assertEqual(len(options), 256)
        editor.send_keys(Keys.CONTROL, "a")
        editor.send_keys("pl")
        shown = [option.text for option in driver.find_elements(By.CSS_SELECTOR, "#category-list [role=option]")]
        self.assertEqual(shown, ["10 - Pluck"])
        self.assertEqual(editor.get_attribute("aria-activedescendant"), "category-option-0")
        editor.send_keys(Keys.ENTER)
        self.assertFalse(driver.find_elements(By.ID, "category-list"))
        self.assertEqual(self.table()[0][3], "Pluck")
        self.assertEqual(self.status(), "Set category 1 of patch 1 of collection/live/gig-set.lib.")

    def test_names_tab_order_and_visible_focus(self):
        self.open("folder-input", self.copy_examples())
        tree = driver.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]
        named = {(node.get("role", {}).get("value"), node.get("name", {}).get("value")) for node in tree}
        for button in ("Open files", "Open folder", "Close All", "Save", "New Library from Selection", "Export Listing", "Cut",
                       "Copy", "Paste", "Paste at End", "Delete", "Move Up", "Move Down", "Undo", "Redo"):
            self.assertIn(("button", button), named)
        for role, name in (("grid", "Patches"), ("listbox", "Libraries"), ("searchbox", "Filter"),
                           ("combobox", "Listing"), ("combobox", "Character set"), ("columnheader", "Category 8"),
                           ("columnheader", "Twins")):
            self.assertIn((role, name), named)
        self.assertIn("status", {node.get("role", {}).get("value") for node in tree})
        first_row = driver.find_element(By.CSS_SELECTOR, "#body [role=row][aria-rowindex='2']")
        self.assertEqual(len(first_row.find_elements(By.CSS_SELECTOR, "[role=gridcell][aria-colindex]")), 12)

        # Tab from the top reaches every control once, in the order they are seen
        # (Save, Undo and Redo wait for an edit), and shows where it is.
        driver.execute_script("document.activeElement.blur()")
        order = []
        for _ in range(40):
            ActionChains(driver).send_keys(Keys.TAB).perform()
            focused = driver.switch_to.active_element
            if focused.tag_name == "body" or focused.get_attribute("id") in order:
                break  # past the last control
            order.append(focused.get_attribute("id"))
            self.assertNotEqual(focused.value_of_css_property("outline-style"), "none", order[-1])
        expected = ["open-files", "open-folder", "close-all", "new-library", "listing", "export-listing", "charset", "cut",
                    "copy", "paste",
                    "paste-at-end", "delete", "move-up", "move-down", "filter", "category", "twins-only", "libraries",
                    "patches",
                    *("sort-%d" % column for column in range(12))]
        self.assertEqual(order[:len(expected)], expected)

    def test_the_character_set_is_chosen_in_the_toolbar_and_kept_for_the_next_visit(self):
        # 0x84 is the Atari's "\u00e4" and Windows-1252's "\u201e", 0x82 the
        # Atari's "\u00e9" and Windows' "\u201a".
        folder = os.path.join(self.work, "atari")
        os.mkdir(folder)
        original = library_record(b"Kl\x84nge", b"a") + library_record(b"Bell", b"b")
        with open(os.path.join(folder, "k.lib"), "wb") as file:
            file.write(original)
        self.open("folder-input", folder)
        charset = Select(driver.find_element(By.ID, "charset"))
        self.assertEqual(charset.first_selected_option.text, "Atari ST")
        self.assertEqual([row[2] for row in self.table()], ["Kl\u00e4nge    ", "Bell      "])
        self.click_row(1)
        self.keys(Keys.F2)
        editor = driver.switch_to.active_element
        editor.send_keys(Keys.CONTROL, "a")
        editor.send_keys("Caf\u00e9", Keys.ENTER)
        self.assertEqual(self.table()[1][2], "Caf\u00e9      ")

        charset.select_by_visible_text("Windows")
        self.assertEqual([row[2] for row in self.table()], ["Kl\u201enge    ", "Caf\u201a      "])
        self.assertEqual(self.status(), "Names are shown and typed in the Windows character set.")
        # The rename keeps the bytes it was typed as.
        self.press("Save")
        self.assertEqual(self.downloaded("k.lib"), original[:256] + library_record(b"Caf\x82", b"b"))

        driver.get(PAGE_URL)
        self.wait_for(lambda: driver.execute_script("return document.body.dataset.ready === 'true'"))
        self.assertEqual(Select(driver.find_element(By.ID, "charset")).first_selected_option.text, "Windows")
        self.open("folder-input", folder)
        self.assertEqual(self.table()[0][2], "Kl\u201enge    ")

    def test_no_request_leaves_the_folder(self):
        self.open("folder-input", self.copy_examples())
        self.press("Export Listing")
        self.assertEqual(self.status(), "Choose a library in Libraries first.")
        Select(driver.find_element(By.ID, "listing")).select_by_visible_text("Name list collection/d20sem.hru")
        self.press("Export Listing")
        self.downloaded("spisem.hru")
        folder = "file://" + PAGE + "/"
        for entry in driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message["method"] != "Network.requestWillBeSent":
                continue
            url = message["params"]["request"]["url"]
            self.assertTrue(url.startswith((folder, "data:", "blob:")), url)


if __name__ == "__main__":
    unittest.main(verbosity=2)
