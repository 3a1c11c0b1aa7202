"""Prints what a PDF file shows besides its pages, one fact per line, as an outside reader sees it.

Usage: catalog_features.py FILE

  label <TAB> page label               one line per page (pypdf's page labels)
  file <TAB> name <TAB> sha256          one line per embedded-file name tree entry
  af <TAB> name <TAB> sha256            one line per catalog associated file
  xmp <TAB> sha256                      the catalog's metadata stream
  layer <TAB> name <TAB> on|off         one line per optional-content group, its default state
  layers-order <TAB> count              the groups the default configuration lists in its order
  parent-ok|parent-bad <TAB> where      one line per page and annotation with a key into the
                                        structure's parent tree: whether the key leads to
                                        elements of that page, or to the element holding that
                                        annotation
Name and number trees are walked with a bound on their depth and each node entered once.
"""

import hashlib
import sys

from pypdf import PdfReader

MAX_DEPTH = 64


def resolve(value):
    return value.get_object() if value is not None and hasattr(value, "get_object") else value


def name_tree(node, depth=0, seen=None):
    seen = set() if seen is None else seen
    if depth > MAX_DEPTH or node is None:
        return
    key = getattr(node, "idnum", None)
    if key is not None:
        if key in seen:
            return
        seen.add(key)
    node = resolve(node)
    names = resolve(node.get("/Names"))
    if names is not None:
        for i in range(0, len(names) - 1, 2):
            yield str(resolve(names[i])), names[i + 1]
    for kid in resolve(node.get("/Kids")) or []:
        yield from name_tree(kid, depth + 1, seen)


def file_digest(attached):
    attached = resolve(attached)
    if not hasattr(attached, "get"):
        return "-"
    stream = resolve(resolve(attached.get("/EF", {})).get("/F"))
    return hashlib.sha256(stream.get_data()).hexdigest() if stream is not None else "-"


def file_name(attached):
    attached = resolve(attached)
    if not hasattr(attached, "get"):
        return "-"
    return str(resolve(attached.get("/UF", attached.get("/F", "-"))))


def number_tree(node, depth=0, seen=None):
    seen = set() if seen is None else seen
    if depth > MAX_DEPTH or node is None:
        return
    key = getattr(node, "idnum", None)
    if key is not None:
        if key in seen:
            return
        seen.add(key)
    node = resolve(node)
    nums = resolve(node.get("/Nums"))
    if nums is not None:
        for i in range(0, len(nums) - 1, 2):
            yield int(resolve(nums[i])), nums[i + 1]
    for kid in resolve(node.get("/Kids")) or []:
        yield from number_tree(kid, depth + 1, seen)


def ref_id(value):
    return getattr(value, "idnum", None)


def holds(element, annotation_id):
    kids = resolve(resolve(element).get("/K"))
    kids = kids if isinstance(kids, list) else [kids]
    for kid in kids:
        kid = resolve(kid)
        if hasattr(kid, "get") and kid.get("/Type") == "/OBJR" and ref_id(kid.get("/Obj")) == annotation_id:
            return True
    return False


def parent_keys(reader, root):
    tree = resolve(root.get("/StructTreeRoot"))
    if tree is None:
        return
    parents = {}
    for key, value in number_tree(tree.get("/ParentTree")):
        parents.setdefault(key, value)
    for index, page in enumerate(reader.pages):
        page_id = page.indirect_reference.idnum
        if "/StructParents" in page:
            elements = [e for e in resolve(parents.get(int(page["/StructParents"]))) or [] if resolve(e) is not None]
            good = elements and all(ref_id(resolve(e).get("/Pg")) == page_id for e in elements)
            print("parent-%s\tpage %d" % ("ok" if good else "bad", index + 1))
        for annotation in resolve(page.get("/Annots")) or []:
            if "/StructParent" in resolve(annotation):
                element = parents.get(int(resolve(annotation)["/StructParent"]))
                good = element is not None and holds(element, ref_id(annotation))
                print("parent-%s\tannotation on page %d" % ("ok" if good else "bad", index + 1))


def flatten(order, depth=0):
    if depth > MAX_DEPTH:
        return
    for item in resolve(order) or []:
        item = resolve(item)
        if isinstance(item, list):
            yield from flatten(item, depth + 1)
        elif hasattr(item, "get") and item.get("/Type") == "/OCG":
            yield item


def main():
    reader = PdfReader(sys.argv[1])
    root = reader.trailer["/Root"]
    for label in reader.page_labels:
        print("label\t" + label)
    names = resolve(root.get("/Names"))
    if names is not None and "/EmbeddedFiles" in names:
        for key, attached in name_tree(names["/EmbeddedFiles"]):
            print("file\t%s\t%s" % (key, file_digest(attached)))
    files = resolve(root.get("/AF"))
    for attached in files if isinstance(files, list) else []:
        print("af\t%s\t%s" % (file_name(attached), file_digest(attached)))
    metadata = resolve(root.get("/Metadata"))
    if metadata is not None:
        print("xmp\t" + hashlib.sha256(metadata.get_data()).hexdigest())
    properties = resolve(root.get("/OCProperties"))
    if properties is not None:
        config = resolve(properties.get("/D"))
        config = config if hasattr(config, "get") else {}
        base_on = config.get("/BaseState", "/ON") != "/OFF"
        on_ids = {ref.idnum for ref in resolve(config.get("/ON")) or []}
        off_ids = {ref.idnum for ref in resolve(config.get("/OFF")) or []}
        groups = resolve(properties.get("/OCGs"))
        for ref in groups if isinstance(groups, list) else []:
            shown = ref.idnum in on_ids or (base_on and ref.idnum not in off_ids)
            print("layer\t%s\t%s" % (resolve(ref).get("/Name"), "on" if shown else "off"))
        if "/Order" in config:
            print("layers-order\t%d" % len(list(flatten(config["/Order"]))))
    parent_keys(reader, root)


if __name__ == "__main__":
    main()
