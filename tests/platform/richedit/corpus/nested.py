#!/usr/bin/env python3
# Writes the nested-list sources of the corpus: nested-*.fodt, multi-level
# lists for LibreOffice and (through its DOCX) AbiWord to write as RTF, and
# hand-nested-*.rtf, multi-level lists numbered as Word 95 and AbiWord
# number them (\pn), with a list table beside so that LibreOffice numbers
# them too.

# The fodt sources: name, number format and indent (cm) per level.
variants = {
  'nested-flat': (['1', 'a', 'i'], [0, 0, 0]),
  'nested-indented': (['1', 'a', 'i'], [1.27, 2.54, 3.81]),
  'nested-decimal': (['1', '1', '1'], [0, 0, 0]),
}
tree = [('one 第一', [('alpha', [('deep one', []), ('deep two', [])]), ('beta', [])]),
        ('two', [('gamma', [('deep three', [])]), ('delta', [])]),
        ('three', [])]
tree2 = [('again', [('sub one', [('deeper', [])]), ('sub two', [])]), ('last', [])]
def items(nodes):
    out = ''
    for text, kids in nodes:
        out += '<text:list-item><text:p>%s</text:p>' % text
        if kids: out += '<text:list>' + items(kids) + '</text:list>'
        out += '</text:list-item>\n'
    return out
for name, (fmts, ind) in variants.items():
    levels = ''
    for k, (f, i) in enumerate(zip(fmts, ind)):
        levels += ('<text:list-level-style-number text:level="%d" style:num-format="%s" style:num-suffix=".">'
                   '<style:list-level-properties text:list-level-position-and-space-mode="label-alignment">'
                   '<style:list-level-label-alignment text:label-followed-by="listtab" fo:text-indent="0cm" '
                   'fo:margin-left="%scm"/></style:list-level-properties></text:list-level-style-number>\n') % (k + 1, f, i)
    doc = '''<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
<office:automatic-styles>
<text:list-style style:name="L1">
%s</text:list-style>
</office:automatic-styles>
<office:body><office:text>
<text:p>Nested lists 巢狀清單</text:p>
<text:list text:style-name="L1">
%s</text:list>
<text:p>Between the lists.</text:p>
<text:list text:style-name="L1">
%s</text:list>
<text:p>End 結束</text:p>
</office:text></office:body></office:document>
''' % (levels, items(tree), items(tree2))
    open(name + '.fodt', 'w').write(doc)

# The hand-written RTF.
head = r'''{\rtf1\ansi\ansicpg950\deff0{\fonttbl{\f0\fcharset0 Arial;}{\f1\fcharset136 PMingLiU;}}
{\*\listtable{\list\listtemplateid1
{\listlevel\levelnfc%d\levelstartat1\levelfollow0{\leveltext\'02\'00.;}{\levelnumbers\'01;}}
{\listlevel\levelnfc%d\levelstartat1\levelfollow0{\leveltext\'02\'01.;}{\levelnumbers\'01;}}
{\listlevel\levelnfc%d\levelstartat1\levelfollow0{\leveltext\'02\'02.;}{\levelnumbers\'01;}}
\listid1}{\list\listtemplateid2
{\listlevel\levelnfc%d\levelstartat1\levelfollow0{\leveltext\'02\'00.;}{\levelnumbers\'01;}}
{\listlevel\levelnfc%d\levelstartat1\levelfollow0{\leveltext\'02\'01.;}{\levelnumbers\'01;}}
{\listlevel\levelnfc%d\levelstartat1\levelfollow0{\leveltext\'02\'02.;}{\levelnumbers\'01;}}
\listid2}}
{\*\listoverridetable{\listoverride\listid1\listoverridecount0\ls1}{\listoverride\listid2\listoverridecount0\ls2}}
\pard\plain\f0 Nested lists \f1\'b1\'5f\'aa\'ac\f0\par
'''
nfc = {'pndec': 0, 'pnlcltr': 4, 'pnlcrm': 2, 'pnucltr': 3, 'pnucrm': 1}
tree = [('one', [('alpha', [('deep one', []), ('deep two', [])]), ('beta', [])]),
        ('two', [('gamma', [('deep three', [])]), ('delta', [])]),
        ('three', [])]
tree2 = [('again', [('sub one', [('deeper', [])]), ('sub two', [])]), ('last', [])]

def doc(name, styles, levelword, indents):
    out = head % tuple([nfc[s] for s in styles] * 2)
    def walk(nodes, depth, ls):
        nonlocal out
        for text, kids in nodes:
            pn = r'{\*\pn%s\%s\pnstart1{\pntxta .}}' % (levelword(depth), styles[depth])
            lsw = r'\ls%d\ilvl%d ' % (ls, depth)
            li = r'\fi-360\li%d' % indents[depth] if indents[depth] else ''
            out += r'\pard' + li + pn + lsw + text + '\\par\n'
            walk(kids, depth + 1, ls)
    walk(tree, 0, 1)
    out += r'\pard Between the lists.\par' + '\n'
    walk(tree2, 0, 2)
    out += r'\pard End\par' + '\n}\n'
    open(name, 'w').write(out)

abiword = lambda d: r'\pnlvlbody' if d == 0 else r'\pnprev\pnlvl9'
# As AbiWord writes a multi-level list, without indents and with them.
doc('hand-nested-no-indent.rtf', ['pndec', 'pnlcltr', 'pnlcrm'], abiword, [0, 0, 0])
doc('hand-nested-indented.rtf', ['pnucrm', 'pnucltr', 'pndec'], abiword, [720, 1440, 2160])
doc('hand-nested-word95.rtf', ['pndec', 'pnlcltr', 'pnlcrm'], lambda d: r'\pnlvl%d' % (d + 1), [0, 0, 0])
