#!/usr/bin/python3
"""Writes an .xls of N prescription rows in the export's layout (title row,
empty row, headings in row 3, continued on Sheet2, ...), for bench_import.
Needs python3-xlwt (Debian); used only to make timing data."""
import sys

import xlwt

HEADINGS = ["姓名", "性别", "拼音", "年龄", "住址", "就诊日期", "诊断", "就诊时间", "电话", "临床症状",
            "既往史", "回访情况", "处方", "医师", "机号", "回访日期", "收费", "备注"]
PER_SHEET = 65536 - 3


def row(i):
    day = 1 + i % 28
    return ["病人%d" % (i % 5000), "男" if i % 2 else "女", "br", str(20 + i % 60), "人民路%d号" % (i % 300),
            "2024-%02d-%02d" % (1 + (i // 28) % 12, day), "上呼吸道感染",
            "%02d:%02d:%02d" % (8 + (i // 3600) % 10, (i // 60) % 60, i % 60), "1380000%04d" % (i % 10000),
            "发热，咳嗽", "无", "", "阿莫西林胶囊  0.25g*24\n    用法:口服 0.5g tid\n布洛芬片 %d" % i, "李医生", "02",
            "", 12.5 + (i % 100), "多饮水，注意休息"]


def main():
    path, count = sys.argv[1], int(sys.argv[2])
    book = xlwt.Workbook(encoding="utf-8")
    done = 0
    sheet_no = 1
    while done < count or sheet_no == 1:
        sheet = book.add_sheet("Sheet%d" % sheet_no)
        sheet.write(0, 0, "Quenmori导出记录")
        for c, h in enumerate(HEADINGS):
            sheet.write(2, c, h)
        r = 3
        while done < count and r < 65536:
            for c, v in enumerate(row(done)):
                sheet.write(r, c, v)
            r += 1
            done += 1
        sheet_no += 1
    book.save(path)


main()
