#!/usr/bin/python3
"""Renders the help document of the Korvelin Maker from its text source into a PDF.

    make_help.py SOURCE.md OUTPUT.pdf [--images DIR]... [--version X.Y]

The source is a small subset of Markdown, kept simple so that the text reads well as it is:

    # Title                      the title page (the first paragraph after it is the subtitle)
    ## Chapter / ### Section     headings; every chapter starts on a new page
    text                         paragraphs, separated by blank lines; **bold**, *italic*, `code`
    - item                       bullet lists
    1. item                      numbered lists
    | a | b |                    tables; the first row is the header, the second the |---| rule
    ![caption](file.png)         a picture (searched in the --images folders), with its caption
    ![](file.png){48}            a picture in a table cell, 48 points wide
    > note                       a note, set off in a box

A picture that cannot be found is a build error naming the file, so the document never ships with
holes. The PDF is written to a temporary file beside OUTPUT and renamed over it, whole or not at all.
"""

import argparse
import os
import re
import sys
import tempfile

from reportlab.lib import colors
from reportlab.lib.enums import TA_CENTER
from reportlab.lib.pagesizes import A4
from reportlab.lib.styles import ParagraphStyle, getSampleStyleSheet
from reportlab.lib.units import mm
from reportlab.pdfbase.pdfmetrics import stringWidth
from reportlab.platypus import (Image, KeepTogether, ListFlowable, ListItem, PageBreak, Paragraph,
                                SimpleDocTemplate, Spacer, Table, TableStyle)
from reportlab.platypus.tableofcontents import TableOfContents


class HelpError(Exception):
    pass


def inline(text):
    """Markdown inline marks to reportlab's paragraph mark-up."""
    text = text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
    text = re.sub(r"`([^`]+)`", r'<font face="Courier">\1</font>', text)
    text = re.sub(r"\*\*([^*]+)\*\*", r"<b>\1</b>", text)
    text = re.sub(r"\*([^*]+)\*", r"<i>\1</i>", text)
    return text


class Renderer:
    def __init__(self, image_dirs, version):
        self.image_dirs = image_dirs
        self.version = version
        base = getSampleStyleSheet()
        self.body = ParagraphStyle("body", parent=base["BodyText"], fontName="Helvetica", fontSize=10,
                                   leading=14, spaceAfter=6)
        self.cell = ParagraphStyle("cell", parent=self.body, fontSize=9, leading=11.5, spaceAfter=0)
        self.cell_head = ParagraphStyle("cellhead", parent=self.cell, fontName="Helvetica-Bold")
        self.caption = ParagraphStyle("caption", parent=self.body, fontSize=8.5, leading=11,
                                      textColor=colors.HexColor("#444444"), alignment=TA_CENTER)
        self.h1 = ParagraphStyle("h1", parent=base["Heading1"], fontName="Helvetica-Bold", fontSize=20,
                                 leading=24, spaceAfter=10, textColor=colors.HexColor("#3b2f24"))
        self.h2 = ParagraphStyle("h2", parent=base["Heading2"], fontName="Helvetica-Bold", fontSize=13,
                                 leading=17, spaceBefore=10, spaceAfter=4, textColor=colors.HexColor("#5a4636"))
        self.title = ParagraphStyle("title", parent=self.h1, fontSize=34, leading=40, alignment=TA_CENTER)
        self.subtitle = ParagraphStyle("subtitle", parent=self.body, fontSize=13, leading=18, alignment=TA_CENTER)
        self.note = ParagraphStyle("note", parent=self.body, fontSize=9.5, leading=13)
        self.toc = TableOfContents()
        self.toc.levelStyles = [
            ParagraphStyle("toc1", parent=self.body, fontName="Helvetica-Bold", leftIndent=0, spaceBefore=4),
            ParagraphStyle("toc2", parent=self.body, leftIndent=14, spaceAfter=0),
        ]
        self.title_text = "Help"

    def find_image(self, name, where):
        for folder in self.image_dirs:
            path = os.path.join(folder, name)
            if os.path.isfile(path):
                return path
        raise HelpError(f"{where}: picture {name!r} not found in {', '.join(self.image_dirs) or 'no folder'}")

    def picture(self, name, width, where):
        path = self.find_image(name, where)
        image = Image(path)
        scale = width / image.imageWidth
        image.drawWidth = width
        image.drawHeight = image.imageHeight * scale
        return image

    def cell_content(self, text, where, header):
        m = re.fullmatch(r"!\[([^\]]*)\]\(([^)]+)\)(?:\{(\d+)\})?", text.strip())
        if m:
            return self.picture(m.group(2), float(m.group(3) or 60), where)
        return Paragraph(inline(text.strip()), self.cell_head if header else self.cell)

    def table(self, rows, where):
        header = [c for c in rows[0]]
        body = [r for r in rows[2:]] if len(rows) > 1 and set("".join(rows[1])) <= set("-: ") else rows[1:]
        columns = len(header)
        data = [[self.cell_content(c, where, True) for c in header]]
        for r in body:
            if len(r) != columns:
                raise HelpError(f"{where}: a table row has {len(r)} cells, its header {columns}")
            data.append([self.cell_content(c, where, False) for c in r])
        # Column widths: a picture column as wide as its pictures; a text column at least as wide as
        # its longest word, and as wide as its longest cell when the page allows, the rest shared out
        # by how much each column still wants.
        available = A4[0] - 40 * mm
        padding = 8
        fixed, least, most = [], [], []
        for i in range(columns):
            pictures = [d[i] for d in data if isinstance(d[i], Image)]
            texts = [r[i] for r in rows if i < len(r) and not re.fullmatch(r"[-: ]*", r[i])]
            plain = [re.sub(r"[*`]", "", t.strip()) for t in texts if not t.strip().startswith("![")]
            words = [stringWidth(w, "Helvetica-Bold", 9) for t in plain for w in t.split()] or [0]
            cells = [stringWidth(t, "Helvetica-Bold", 9) for t in plain] or [0]
            picture = max((p.drawWidth for p in pictures), default=0)
            fixed.append(max(picture, max(words)) + padding if pictures else None)
            least.append(max(max(words), picture) + padding)
            most.append(max(max(cells), picture) + padding)
        flexible = [i for i in range(columns) if fixed[i] is None]
        room = available - sum(w for w in fixed if w)
        widths = list(fixed)
        if sum(most[i] for i in flexible) <= room:
            for i in flexible:
                widths[i] = most[i]
        else:
            spare = max(room - sum(least[i] for i in flexible), 0)
            want = sum(most[i] - least[i] for i in flexible) or 1
            for i in flexible:
                widths[i] = least[i] + spare * (most[i] - least[i]) / want
        t = Table(data, colWidths=widths, repeatRows=1)
        t.setStyle(TableStyle([
            ("BACKGROUND", (0, 0), (-1, 0), colors.HexColor("#e9e1d6")),
            ("GRID", (0, 0), (-1, -1), 0.4, colors.HexColor("#b8aa98")),
            ("VALIGN", (0, 0), (-1, -1), "MIDDLE"),
            ("TOPPADDING", (0, 0), (-1, -1), 3),
            ("BOTTOMPADDING", (0, 0), (-1, -1), 3),
        ]))
        return t

    def render(self, lines, source):
        story = []
        paragraph = []
        items = None  # (kind, [texts])
        table_rows = []
        note = []
        table_start = 0
        seen_title = False
        subtitle_pending = False

        def flush_paragraph():
            nonlocal paragraph, subtitle_pending
            if paragraph:
                text = inline(" ".join(paragraph))
                if subtitle_pending:
                    story.append(Paragraph(text, self.subtitle))
                    subtitle_pending = False
                else:
                    story.append(Paragraph(text, self.body))
                paragraph = []

        def flush_items():
            nonlocal items
            if items:
                kind, texts = items
                flow = [ListItem(Paragraph(inline(t), self.body), leftIndent=14) for t in texts]
                story.append(ListFlowable(flow, bulletType="1" if kind == "ol" else "bullet", start="1" if kind == "ol" else None,
                                          leftIndent=14, bulletFontSize=8 if kind == "ul" else 10))
                items = None

        def flush_table():
            nonlocal table_rows
            if table_rows:
                story.append(self.table(table_rows, f"{source}:{table_start}"))
                story.append(Spacer(1, 6))
                table_rows = []

        def flush_note():
            nonlocal note
            if note:
                box = Table([[Paragraph(inline(" ".join(note)), self.note)]], colWidths=[A4[0] - 40 * mm])
                box.setStyle(TableStyle([
                    ("BACKGROUND", (0, 0), (-1, -1), colors.HexColor("#f4efe8")),
                    ("BOX", (0, 0), (-1, -1), 0.6, colors.HexColor("#b8aa98")),
                    ("LEFTPADDING", (0, 0), (-1, -1), 8),
                    ("RIGHTPADDING", (0, 0), (-1, -1), 8),
                    ("TOPPADDING", (0, 0), (-1, -1), 6),
                    ("BOTTOMPADDING", (0, 0), (-1, -1), 6),
                ]))
                story.append(box)
                story.append(Spacer(1, 6))
                note = []

        def flush_all():
            flush_note()
            flush_paragraph()
            flush_items()
            flush_table()

        for number, raw in enumerate(lines, 1):
            line = raw.rstrip("\n")
            where = f"{source}:{number}"
            stripped = line.strip()
            if not stripped.startswith(">"):
                flush_note()
            if stripped.startswith("|"):
                flush_paragraph()
                flush_items()
                if not table_rows:
                    table_start = number
                table_rows.append([c for c in stripped.strip("|").split("|")])
                continue
            flush_table()
            if not stripped:
                flush_paragraph()
                flush_items()
                continue
            if line.startswith("# "):
                flush_all()
                self.title_text = line[2:].strip()
                story.append(Spacer(1, 70 * mm))
                story.append(Paragraph(inline(self.title_text), self.title))
                story.append(Spacer(1, 8 * mm))
                seen_title = True
                subtitle_pending = True
                continue
            if line.startswith("## "):
                flush_all()
                if seen_title:
                    story.append(PageBreak())
                heading = Paragraph(inline(line[3:].strip()), self.h1)
                heading.toc_level = 0
                story.append(heading)
                continue
            if line.startswith("### "):
                flush_all()
                heading = Paragraph(inline(line[4:].strip()), self.h2)
                heading.toc_level = 1
                story.append(heading)
                continue
            if stripped == "[contents]":
                flush_all()
                story.append(Paragraph("Contents", self.h2))
                story.append(self.toc)
                continue
            m = re.fullmatch(r"!\[([^\]]*)\]\(([^)]+)\)(?:\{(\d+)\})?", stripped)
            if m:
                flush_all()
                width = float(m.group(3)) if m.group(3) else A4[0] - 40 * mm
                parts = [self.picture(m.group(2), width, where)]
                if m.group(1):
                    parts.append(Paragraph(inline(m.group(1)), self.caption))
                story.append(KeepTogether(parts))
                story.append(Spacer(1, 6))
                continue
            m = re.match(r"^(-|\d+\.)\s+(.*)$", stripped)
            if m:
                flush_paragraph()
                kind = "ul" if m.group(1) == "-" else "ol"
                if items is None or items[0] != kind:
                    flush_items()
                    items = (kind, [])
                items[1].append(m.group(2))
                continue
            if stripped.startswith(">"):
                flush_paragraph()
                flush_items()
                note.append(stripped[1:].strip())
                continue
            if items is not None and line.startswith("  "):
                items[1][-1] += " " + stripped  # a list item continued on the next line
                continue
            flush_items()
            paragraph.append(stripped)
        flush_all()
        return story


class HelpDocument(SimpleDocTemplate):
    def __init__(self, path, renderer, **kw):
        super().__init__(path, **kw)
        self.renderer = renderer

    def afterFlowable(self, flowable):
        level = getattr(flowable, "toc_level", None)
        if level is not None:
            self.notify("TOCEntry", (level, flowable.getPlainText(), self.page))


def page_furniture(renderer):
    def draw(canvas, document):
        if document.page == 1:
            return
        canvas.saveState()
        canvas.setFont("Helvetica", 8)
        canvas.setFillColor(colors.HexColor("#777777"))
        canvas.drawString(20 * mm, 12 * mm, f"{renderer.title_text} {renderer.version}".strip())
        canvas.drawRightString(A4[0] - 20 * mm, 12 * mm, str(document.page))
        canvas.restoreState()
    return draw


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("source")
    parser.add_argument("output")
    parser.add_argument("--images", action="append", default=[])
    parser.add_argument("--version", default="")
    args = parser.parse_args()
    try:
        with open(args.source, encoding="utf-8") as f:
            lines = f.readlines()
        renderer = Renderer(args.images, args.version)
        story = renderer.render(lines, args.source)
        folder = os.path.dirname(os.path.abspath(args.output))
        os.makedirs(folder, exist_ok=True)
        handle, temporary = tempfile.mkstemp(prefix=".help-", suffix=".pdf", dir=folder)
        os.close(handle)
        try:
            document = HelpDocument(temporary, renderer, pagesize=A4, leftMargin=20 * mm, rightMargin=20 * mm,
                                    topMargin=18 * mm, bottomMargin=20 * mm, title=renderer.title_text,
                                    author="Korvelin", subject="Help for artists")
            # Two passes: the table of contents learns the page numbers in the first.
            document.multiBuild(story, onFirstPage=page_furniture(renderer), onLaterPages=page_furniture(renderer))
            mask = os.umask(0)
            os.umask(mask)
            os.chmod(temporary, 0o666 & ~mask)
            os.replace(temporary, args.output)
        except BaseException:
            if os.path.exists(temporary):
                os.remove(temporary)
            raise
    except (OSError, HelpError) as e:
        print(f"make_help: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
